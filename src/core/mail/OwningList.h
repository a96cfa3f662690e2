#pragma once

#include "core/mail/Assignable.h"
#include "core/platform/Exceptions.h"

#include <memory>
#include <vector>

// An ordered list of items that it owns; copies between lists are deep.
template <typename T, typename Derived>
class OwningList : public Assignable
{
public:
    OwningList() = default;
    OwningList(const OwningList &) = delete;
    OwningList &operator=(const OwningList &) = delete;

    int Count() const { return int(m_items.size()); }
    // The item at index (0-based); EListError outside 0..Count()-1.
    T &Item(int index)
    {
        if (index < 0 || index >= Count())
            throw EListError::indexOutOfBounds(index);
        return *m_items[size_t(index)];
    }
    const T &Item(int index) const { return const_cast<OwningList *>(this)->Item(index); }
    // Appends an item the list then owns; returns its index.
    int Add(T *item)
    {
        m_items.emplace_back(item);
        return Count() - 1;
    }
    // Frees the item at index; EListError outside 0..Count()-1.
    void Delete(int index)
    {
        Item(index);
        m_items.erase(m_items.begin() + index);
    }
    // Frees every item.
    void Clear() { m_items.clear(); }

    // Deep copy from another list of the same class; the assignment error for any other source.
    void Assign(const Assignable &source) override
    {
        const auto *other = dynamic_cast<const Derived *>(&source);
        if (!other)
            AssignError(source);
        if (other == this)
            return;
        Clear();
        for (const auto &entry : other->m_items) {
            auto copy = std::make_unique<T>();
            copy->Assign(*entry);
            m_items.push_back(std::move(copy));
        }
    }

protected:
    std::vector<std::unique_ptr<T>> m_items;
};
