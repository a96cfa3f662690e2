/*
 * Turns RTF bytes into the content of a QTextDocument in a single forward pass. The parser's main
 * loop looks at one byte at a time: braces save and restore the formatting state, backslashes lead
 * through the keyword table to one large switch, and other bytes become characters. Characters are
 * routed by the current destination, so the same path fills font names, colours, list markers,
 * field instructions and text. Text gathers in a run that is written with one format, so pending
 * bytes and then the run must be flushed, in that order, before any state they depend on changes.
 * Paragraph breaks, table rows and cells are made late, when content for them arrives.
 */
#include "core/rtf/RtfReader.h"

#include "core/platform/Windows1252.h"

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextList>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Bounds that keep hostile files from growing the tables without limit.
constexpr int MaxTableEntries = 32768;
// Bounds how much of a name emitDecoded collects; further characters are dropped and the font is
// still entered under the shortened name.
constexpr int MaxFontNameLength = 255;
// Longer than any word in the keyword table, so a word cut to this length is looked up as unknown
// and has no effect.
constexpr int MaxControlWordLength = 32;
// 65536 characters: a longer stretch of equally formatted text goes to the document in several
// pieces, which keeps the run buffer small.
constexpr qsizetype RunFlushSize = 1 << 16;
// Cells a table row may have; further cells of a row share its last cell.
constexpr int MaxTableColumns = 64;
// Rows of one table: QTextTable grows in time with its size, so longer tables go on in another.
constexpr int MaxTableRows = 200;
// In levels of half an inch, so deeper indents are all shown at ten inches.
constexpr int MaxIndent = 20;
// Characters past this are dropped, so an address whose closing quote lies beyond it makes no
// link.
constexpr qsizetype MaxFieldInstruction = 4096;
// Addresses are stored once and searched linearly, so this bounds the cost of each lookup as well
// as the memory.
constexpr qsizetype MaxLinks = 10000;
// Counts decoded bytes, 67108864 of them; in hexadecimal form the file needs twice as many digits.
constexpr qsizetype MaxPictureBytes = 64 << 20;

// Several words may share one value when the parser treats them alike, such as the many underline
// styles that all become Ul. A new value also needs an entry in keywords() and a case in
// controlWord.
enum class Kw {
    Unknown,
    FontTable, ColorTable, SkipDestination,
    Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Uc, U, Bin,
    Fcharset, Cpg, Red, Green, Blue,
    Pard, Par, Ql, Qc, Qr, Qj, Li, ListText, FldInst, FldRslt,
    Plain, B, I, Ul, UlNone, Strike, Striked, V, F, Fs, Cf, Highlight, Cb,
    Char,
    Trowd, Cellx, Intbl, Cell, Row,
    Pict, PngBlip, JpegBlip, OtherBlip, PicWGoal, PicHGoal, PicScaleX, PicScaleY,
};

// What a control word means to the parser. The character is set for Kw::Char, where the word
// simply stands for one character of text.
struct KwInfo
{
    Kw kw;
    char16_t ch = 0;
};

// Control words by name: a small open-addressing table, looked up once per control word.
class KeywordTable
{
public:
    // Used while the table is being filled. It finds the word's slot or claims the first empty one
    // after its hash, so naming a word twice overwrites its entry. The slot keeps a view of the
    // word, not a copy, which is why the words must be string literals.
    KwInfo &operator[](std::string_view word)
    {
        size_t i = slotOf(word);
        while (!m_slots[i].word.empty() && m_slots[i].word != word)
            i = (i + 1) & (Size - 1);
        m_slots[i].word = word;
        return m_slots[i].info;
    }

    // Follows the same probe order as the insertion. An empty slot proves that the word is absent,
    // and the search ends because the table is never full.
    KwInfo find(std::string_view word) const
    {
        size_t i = slotOf(word);
        while (!m_slots[i].word.empty()) {
            if (m_slots[i].word == word)
                return m_slots[i].info;
            i = (i + 1) & (Size - 1);
        }
        return KwInfo{Kw::Unknown};
    }

private:
    // The power of two lets a mask replace the remainder in slotOf and in the wrap-around of the
    // probes: slot 1023 is followed by slot 0.
    static constexpr size_t Size = 1024;  // a power of two, well above the number of words
    static size_t slotOf(std::string_view word)
    {
        uint32_t h = 2166136261u;
        for (const char c : word)
            h = (h ^ uint8_t(c)) * 16777619u;
        return h & (Size - 1);
    }
    struct Slot
    {
        // An empty word marks a free slot, so the empty string itself cannot be a key.
        std::string_view word;
        KwInfo info{Kw::Unknown};
    };
    Slot m_slots[Size];
};

// Built on the first call and shared by all parsers afterwards. Names are case-sensitive. Among
// the skipped destinations is nonshppict, which repeats a picture already given in shppict;
// reading both would show it twice.
const KeywordTable &keywords()
{
    static const KeywordTable table = [] {
        KeywordTable t;
        t["fonttbl"] = {Kw::FontTable};
        t["colortbl"] = {Kw::ColorTable};
        // Destinations whose text is not part of the document's text.
        for (const char *name :
             {"aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atnid", "atrfend", "atrfstart",
              "author", "bkmkend", "bkmkstart", "blipuid", "buptim", "colorschememapping", "comment", "creatim",
              "datastore", "do", "doccomm", "docvar", "fchars", "filetbl", "footer", "footerf",
              "footerl", "footerr", "footnote", "ftncn", "ftnsep", "ftnsepc", "generator", "header", "headerf",
              "headerl", "headerr", "info", "keywords", "latentstyles", "lchars", "listoverridetable",
              "listpicture", "listtable", "mmathPr", "nonshppict", "object", "objdata", "operator", "panose",
              "passwordhash", "pgdsctbl", "picprop", "pn", "pntxta", "pntxtb", "printim", "private",
              "revtbl", "revtim", "rsidtbl", "shp", "shpinst", "stylesheet", "subject", "tc", "template",
              "themedata", "title", "txe", "userprops", "wgrffmtfilter", "xe", "xmlnstbl"})
            t[name] = {Kw::SkipDestination};
        t["ansi"] = {Kw::Ansi};
        t["mac"] = {Kw::Mac};
        t["pc"] = {Kw::Pc};
        t["pca"] = {Kw::Pca};
        t["ansicpg"] = {Kw::AnsiCpg};
        t["deff"] = {Kw::Deff};
        t["uc"] = {Kw::Uc};
        t["u"] = {Kw::U};
        t["bin"] = {Kw::Bin};
        t["fcharset"] = {Kw::Fcharset};
        t["cpg"] = {Kw::Cpg};
        t["red"] = {Kw::Red};
        t["green"] = {Kw::Green};
        t["blue"] = {Kw::Blue};
        t["pard"] = {Kw::Pard};
        // Sections and pages have no counterpart here, so their breaks end a paragraph. A nested
        // table is flattened in the same spirit: nestrow ends a paragraph and nestcell, further
        // down, is a tab.
        for (const char *name : {"par", "sect", "page", "nestrow"})
            t[name] = {Kw::Par};
        t["ql"] = {Kw::Ql};
        t["qc"] = {Kw::Qc};
        t["qr"] = {Kw::Qr};
        t["qj"] = {Kw::Qj};
        t["li"] = {Kw::Li};
        // The shown marker of a list item ("•", "3."): it makes the paragraph a list item.
        t["listtext"] = {Kw::ListText};
        t["pntext"] = {Kw::ListText};
        // A field's instruction ("HYPERLINK \"url\"") and its shown result.
        t["fldinst"] = {Kw::FldInst};
        t["fldrslt"] = {Kw::FldRslt};
        t["plain"] = {Kw::Plain};
        t["b"] = {Kw::B};
        t["i"] = {Kw::I};
        for (const char *name : {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash",
                                 "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash",
                                 "ululdbwave", "ulw", "ulwave"})
            t[name] = {Kw::Ul};
        t["ulnone"] = {Kw::UlNone};
        t["strike"] = {Kw::Strike};
        t["striked"] = {Kw::Striked};
        t["v"] = {Kw::V};
        t["f"] = {Kw::F};
        t["fs"] = {Kw::Fs};
        t["cf"] = {Kw::Cf};
        t["highlight"] = {Kw::Highlight};
        t["cb"] = {Kw::Cb};
        t["chcbpat"] = {Kw::Cb};
        t["tab"] = {Kw::Char, u'\t'};
        t["trowd"] = {Kw::Trowd};
        t["cellx"] = {Kw::Cellx};
        t["intbl"] = {Kw::Intbl};
        t["cell"] = {Kw::Cell};
        t["row"] = {Kw::Row};
        t["pict"] = {Kw::Pict};
        t["pngblip"] = {Kw::PngBlip};
        t["jpegblip"] = {Kw::JpegBlip};
        for (const char *name : {"emfblip", "macpict", "pmmetafile", "wmetafile", "dibitmap", "wbitmap"})
            t[name] = {Kw::OtherBlip};
        t["picwgoal"] = {Kw::PicWGoal};
        t["pichgoal"] = {Kw::PicHGoal};
        t["picscalex"] = {Kw::PicScaleX};
        t["picscaley"] = {Kw::PicScaleY};
        t["nestcell"] = {Kw::Char, u'\t'};
        // U+2028 is the line separator that QTextDocument shows as a break inside a block, so the
        // paragraph is not split.
        t["line"] = {Kw::Char, 0x2028};
        t["lbr"] = {Kw::Char, 0x2028};
        t["emdash"] = {Kw::Char, 0x2014};
        t["endash"] = {Kw::Char, 0x2013};
        t["bullet"] = {Kw::Char, 0x2022};
        t["lquote"] = {Kw::Char, 0x2018};
        t["rquote"] = {Kw::Char, 0x2019};
        t["ldblquote"] = {Kw::Char, 0x201C};
        t["rdblquote"] = {Kw::Char, 0x201D};
        t["emspace"] = {Kw::Char, 0x2003};
        t["enspace"] = {Kw::Char, 0x2002};
        t["qmspace"] = {Kw::Char, 0x2005};
        return t;
    }();
    return table;
}

// Where decoded characters go. It is part of the group state, so inner groups inherit it and the
// closing brace brings back the outer one without any code of its own.
enum class Destination : unsigned char { Text, FontTable, ColorTable, Picture, ListMarker, FieldInstruction };

// The character formatting in force. Values are kept as the file gives them, as font numbers and
// colour indexes, and formatFor resolves them when text is written.
struct CharState
{
    int font = -1;       // -1: the document's default font
    int halfPoints = 0;  // 0: no size given
    int color = 0;       // index into the colour table; 0 is "auto"
    // An index into the colour table like the one above; 0 means no background.
    int background = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int link = -1;  // index into the links read; -1: none

    // A new field must be compared here too. Otherwise setChar would take a change of it for no
    // change and drop it, and formatFor would hand out the cached format of another state.
    bool operator==(const CharState &o) const
    {
        return font == o.font && halfPoints == o.halfPoints && color == o.color && background == o.background
            && bold == o.bold && italic == o.italic && underline == o.underline && strike == o.strike
            && hidden == o.hidden && link == o.link;
    }
    bool operator!=(const CharState &o) const { return !(*this == o); }
};

// Everything a brace pair saves and restores: openGroup pushes a copy, closeGroup puts it back.
// State that must outlive a group, such as the open table or the pending paragraph break, is kept
// in the parser instead.
struct GroupState
{
    CharState chr;
    Qt::Alignment align = Qt::AlignLeft;
    int indent = 0;  // \li in levels of half an inch
    bool inTable = false;  // \intbl: the paragraph belongs to a table cell
    int uc = 1;
    Destination dest = Destination::Text;
};

struct FontEntry
{
    QString family;
    int codepage = 0;  // 0: the document's code page
};

// Gives the code page for a font's \fcharset number. The result 0 stands for no code page of its
// own, and activeCodepage then falls back to the document's.
int codepageOfCharset(int charset)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
    }
}

// Maps a code page number to a name the converter may know: 1251 becomes "windows-1251", 866
// becomes "cp866". The result is null when no such converter is available, and callers then decode
// as Windows-1252.
std::unique_ptr<QStringDecoder> decoderForCodepage(int codepage)
{
    QByteArray name;
    switch (codepage) {
    case 65001: return std::make_unique<QStringDecoder>(QStringDecoder::Utf8);
    case 932: name = "Shift_JIS"; break;
    case 936: name = "GBK"; break;
    case 949: name = "windows-949"; break;
    case 950: name = "Big5"; break;
    case 437: name = "IBM437"; break;
    case 850: name = "IBM850"; break;
    case 10000: name = "macintosh"; break;
    default:
        if ((codepage >= 1250 && codepage <= 1258) || codepage == 874)
            name = "windows-" + QByteArray::number(codepage);
        else
            name = "cp" + QByteArray::number(codepage);
    }
    auto decoder = std::make_unique<QStringDecoder>(name.constData());
    if (!decoder->isValid())
        return nullptr;
    return decoder;
}

// ASCII letters only, whatever the locale, because control words consist of nothing else and the
// first other byte ends them.
inline bool isLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Value of one hexadecimal digit in either case, or -1 for any other byte, which callers use to
// recognise malformed input.
inline int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Plain bytes that go into the text as they are.
inline bool isPlainAscii(unsigned char c)
{
    return c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}';
}

// Holds the state of one pass over one buffer, so each document needs a new instance. It points
// into the caller's bytes without copying them; both the bytes and the document must outlive it.
class Parser
{
public:
    Parser(const QByteArray &data, QTextDocument &document)
        : m_p(reinterpret_cast<const unsigned char *>(data.constData())),
          m_end(m_p + data.size()),
          m_cursor(&document)
    {
    }

    // Each turn of the loop consumes at least one byte. It stops at the end of the data or when
    // the outermost group closes, so bytes after that brace are ignored.
    void run()
    {
        // Anything before the first group is not RTF.
        while (m_p < m_end && *m_p != '{')
            ++m_p;
        // Groups all insertions into one edit, so the document is not laid out again after each of
        // them.
        m_cursor.beginEditBlock();
        while (m_p < m_end && !m_done) {
            // A skipped group is consumed in one call. If the data ends inside it the depth stays
            // above zero, but the loop condition then ends the pass.
            if (m_skipDepth > 0) {
                skipDestination();
                continue;
            }
            const unsigned char c = *m_p;
            switch (c) {
            case '{':
                ++m_p;
                openGroup();
                break;
            case '}':
                ++m_p;
                closeGroup();
                break;
            case '\\':
                ++m_p;
                readControl();
                break;
            // A bare line end in the source is not text. Pending bytes stay pending here, so a
            // two-byte character whose escapes stand on two lines is still decoded as one.
            case '\r':
            case '\n':
                ++m_p;
                break;
            default:
                if (m_cur.dest == Destination::Picture) {
                    pictureHex();
                } else if (m_ucSkip == 0 && m_cur.dest == Destination::Text && isPlainAscii(c)) {
                    flushPendingBytes();
                    const unsigned char *start = m_p;
                    while (m_p < m_end && isPlainAscii(*m_p))
                        ++m_p;
                    appendRun(QLatin1String(reinterpret_cast<const char *>(start), m_p - start));
                } else {
                    ++m_p;
                    if (c < 0x20 && c != '\t')
                        break;  // other control bytes carry nothing
                    if (m_ucSkip > 0)
                        --m_ucSkip;
                    else if (c >= 0x80)
                        emitByte(c);
                    else
                        emitChar(char16_t(c));
                }
            }
        }
        // Data cut off before its last brace keeps the text read so far. The bytes go first
        // because decoding them adds to the run.
        flushPendingBytes();
        flushRun();
        m_cursor.endEditBlock();
    }

private:
    // ----- groups -----

    void openGroup()
    {
        flushPendingBytes();
        m_ucSkip = 0;
        // Groups beyond the limit are counted but not saved. Their braces still pair up, while
        // formatting set inside them stays in force until the innermost saved group closes.
        if (m_stack.size() >= size_t(RtfReader::MaxGroupDepth))
            ++m_overflow;
        else
            m_stack.push_back(m_cur);
    }

    // Works in a strict order: finish what was collected under the inner state, restore the outer
    // state, then place a finished picture. skipDestination also ends here, so a skipped group
    // pops the state its opening brace pushed.
    void closeGroup()
    {
        flushPendingBytes();
        m_ucSkip = 0;
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        if (m_stack.empty()) {
            m_done = true;
            return;
        }
        // Covers a font entry that ends without a semicolon. After a normal entry the name is
        // already empty and nothing is added.
        if (m_cur.dest == Destination::FontTable)
            commitFont();
        const GroupState outer = m_stack.back();
        m_stack.pop_back();
        // Flushes only when the restored state would give the run another format or another place.
        // Otherwise text continues in the same run across the brace.
        if (outer.chr != m_cur.chr || outer.inTable != m_cur.inTable)
            flushRun();
        // Both checks compare with the outer group because inner groups inherit the destination; a
        // nested group within the picture or the instruction must not finish it early.
        const bool pictureEnds = m_cur.dest == Destination::Picture && outer.dest != Destination::Picture;
        if (m_cur.dest == Destination::FieldInstruction && outer.dest != Destination::FieldInstruction)
            commitFieldInstruction();
        m_cur = outer;
        // Must come after the outer state is back: commitPicture requires the text destination and
        // takes the surrounding character format.
        if (pictureEnds)
            commitPicture();
        if (m_stack.empty())
            m_done = true;  // the document's own group has ended
    }

    // HYPERLINK "address" (switches after it are left aside): the field's result links there.
    void commitFieldInstruction()
    {
        static const QRegularExpression hyperlink(QStringLiteral("^\\s*HYPERLINK\\s+\"([^\"]+)\""));
        const QRegularExpressionMatch m = hyperlink.match(m_fieldInstruction);
        m_fieldInstruction.clear();
        if (!m.hasMatch() || m_links.size() >= MaxLinks)
            return;
        // A repeated address gets its earlier index, so character states that link to the same
        // place compare equal. Indexes stay valid because the list only grows.
        qsizetype at = m_links.indexOf(m.captured(1));
        if (at < 0) {
            at = m_links.size();
            m_links << m.captured(1);
        }
        m_fieldLink = int(at);
    }

    // The depth of 1 stands for the group that is already open, so its closing brace brings the
    // count to zero.
    void startSkipping()
    {
        flushPendingBytes();
        m_skipDepth = 1;
    }

    // Runs over a skipped destination up to its closing brace, honouring \bin and escapes.
    void skipDestination()
    {
        while (m_p < m_end) {
            const unsigned char c = *m_p++;
            if (c == '{') {
                // For {\info{\title x}} the depth goes 1, 2, 1, 0, and the last brace closes the
                // group.
                ++m_skipDepth;
            } else if (c == '}') {
                if (--m_skipDepth == 0) {
                    closeGroup();
                    return;
                }
            } else if (c == '\\') {
                if (m_p >= m_end)
                    return;
                if (isLetter(*m_p)) {
                    std::string_view word;
                    bool hasParam = false;
                    int param = 0;
                    readWord(word, hasParam, param);
                    // Binary data may hold braces and backslashes, so it is jumped over; counting
                    // them would lose track of the depth.
                    if (word == "bin")
                        skipBinary(hasParam ? param : 0);
                } else {
                    ++m_p;  // \{ \} \\ and the like
                }
            }
        }
    }

    // ----- control words -----

    void readWord(std::string_view &word, bool &hasParam, int &param)
    {
        const unsigned char *start = m_p;
        while (m_p < m_end && isLetter(*m_p))
            ++m_p;
        word = std::string_view(reinterpret_cast<const char *>(start),
                                size_t(std::min<ptrdiff_t>(m_p - start, MaxControlWordLength)));
        bool negative = false;
        if (m_p + 1 < m_end && *m_p == '-' && isDigit(m_p[1])) {
            negative = true;
            ++m_p;
        }
        long long value = 0;
        hasParam = false;
        while (m_p < m_end && isDigit(*m_p)) {
            hasParam = true;
            // Once the value reaches ten digits or more, further digits are consumed but not
            // added, so the number cannot overflow before it is clamped to the range of int.
            if (value < 10'000'000'000LL)
                value = value * 10 + (*m_p - '0');
            ++m_p;
        }
        if (negative)
            value = -value;
        param = int(std::clamp<long long>(value, INT_MIN, INT_MAX));
        if (m_p < m_end && *m_p == ' ')
            ++m_p;
    }

    void readControl()
    {
        if (m_p >= m_end)
            return;
        const unsigned char c = *m_p;
        if (isLetter(c)) {
            std::string_view word;
            bool hasParam = false;
            int param = 0;
            readWord(word, hasParam, param);
            const KwInfo info = keywords().find(word);
            // Handled before the fallback check, because the bytes behind \bin must be passed over
            // even when the word itself is swallowed as one fallback character.
            if (info.kw == Kw::Bin) {
                if (m_ucSkip > 0)
                    --m_ucSkip;
                // pictureBinary copies the bytes without moving on; the skip below advances past
                // them for both cases.
                if (m_cur.dest == Destination::Picture)
                    pictureBinary(hasParam ? param : 0);
                skipBinary(hasParam ? param : 0);
                return;
            }
            if (m_ucSkip > 0) {
                // A control word in the fallback of \uN counts as one skipped character.
                --m_ucSkip;
                return;
            }
            controlWord(info, hasParam, param);
            return;
        }
        ++m_p;
        // \'e9 gives 14 * 16 + 9 = 233. When the two digits are malformed nothing is shown and
        // they are read on as ordinary input, yet the escape still counts as one fallback
        // character.
        if (c == '\'') {
            int value = -1;
            if (m_p + 1 < m_end) {
                const int hi = hexValue(m_p[0]);
                const int lo = hexValue(m_p[1]);
                if (hi >= 0 && lo >= 0) {
                    value = hi * 16 + lo;
                    m_p += 2;
                }
            }
            if (m_ucSkip > 0) {
                --m_ucSkip;
                return;
            }
            if (value >= 0)
                emitByte(static_cast<unsigned char>(value));
            return;
        }
        if (c == '*') {
            // Word keeps its pictures in {\*\shppict{\pict ...}}: the one starred group that is read.
            // A field's instruction is read too: a link's address is there.
            for (const std::string_view read : {std::string_view("\\shppict"), std::string_view("\\fldinst")}) {
                // Only looks ahead: the position stays on the backslash, so the main loop then
                // reads the word in the usual way. The check of the next byte rejects longer words
                // that merely begin alike.
                if (size_t(m_end - m_p) > read.size()
                    && std::string_view(reinterpret_cast<const char *>(m_p), read.size()) == read && !isLetter(m_p[read.size()]))
                    return;
            }
            startSkipping();
            return;
        }
        if (m_ucSkip > 0) {
            --m_ucSkip;
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            emitChar(char16_t(c));
            break;
        case '~':
            emitChar(0x00A0);
            break;
        case '_':
            emitChar(0x2011);
            break;
        // A backslash before a line end is another way to write \par. For CR LF the CR makes the
        // paragraph and the LF is then dropped as a bare line end.
        case '\r':
        case '\n':
            paragraph();
            break;
        default:
            break;  // \- (optional hyphen), \| , \: and unknown symbols show nothing
        }
    }

    // Applies one control word to the current state. Many words are valid only in a certain
    // destination and are ignored elsewhere, which keeps a font or colour table from altering the
    // text.
    void controlWord(const KwInfo &info, bool hasParam, int param)
    {
        // Toggles such as \b switch on without a number or with any number but 0; \b0 switches
        // off.
        const bool on = !hasParam || param != 0;
        switch (info.kw) {
        case Kw::Unknown:
        case Kw::Bin:
            break;
        case Kw::FontTable:
            m_cur.dest = Destination::FontTable;
            break;
        case Kw::ColorTable:
            m_cur.dest = Destination::ColorTable;
            // A later colour table replaces the earlier one rather than extending it, so indexes
            // start again at 0.
            m_colors.clear();
            resetColor();
            break;
        case Kw::SkipDestination:
            startSkipping();
            break;
        case Kw::Ansi:
            setCodepage(1252);
            break;
        case Kw::Mac:
            setCodepage(10000);
            break;
        case Kw::Pc:
            setCodepage(437);
            break;
        case Kw::Pca:
            setCodepage(850);
            break;
        case Kw::AnsiCpg:
            setCodepage(param);
            break;
        case Kw::Deff:
            // Text in the run may use the default font, so it is written under the old one first.
            // The cached format may name that font too and is dropped.
            if (m_defaultFont != param) {
                flushRun();
                m_defaultFont = param;
                m_haveFormat = false;
            }
            break;
        case Kw::Uc:
            m_cur.uc = std::clamp(param, 0, 1 << 20);
            break;
        case Kw::U: {
            // The number is a signed 16-bit value, so the upper half of the range arrives
            // negative: -4051 becomes 61485. Characters beyond U+FFFF come as two such words, one
            // per surrogate.
            int code = param;
            if (code < 0 && code >= -32768)
                code += 65536;
            if (code > 0 && code <= 0xFFFF)
                emitChar(char16_t(code));
            // Set after the character is emitted; the other way round emitChar would count the
            // character itself as its own fallback.
            m_ucSkip = m_cur.uc;
            break;
        }
        case Kw::Fcharset:
            // Kept until commitFont, because the name that completes the entry comes after it.
            if (m_cur.dest == Destination::FontTable)
                m_fontCodepage = codepageOfCharset(param);
            break;
        case Kw::Cpg:
            if (m_cur.dest == Destination::FontTable)
                m_fontCodepage = param;
            break;
        case Kw::Red:
            setColorPart(m_red, param);
            break;
        case Kw::Green:
            setColorPart(m_green, param);
            break;
        case Kw::Blue:
            setColorPart(m_blue, param);
            break;
        // Resets the paragraph properties alone; character formatting is left to \plain.
        case Kw::Pard:
            m_cur.align = Qt::AlignLeft;
            m_cur.indent = 0;
            setInTable(false);
            break;
        case Kw::FldInst:
            // The text so far is written now, while the destination is still Text: placeCursor
            // does nothing in any other. Clearing the link keeps an earlier field from lending its
            // address to this one.
            if (m_cur.dest == Destination::Text) {
                flushPendingBytes();
                flushRun();
                m_cur.dest = Destination::FieldInstruction;
                m_fieldInstruction.clear();
                m_fieldLink = -1;
            }
            break;
        case Kw::FldRslt:
            if (m_cur.dest == Destination::Text && m_fieldLink >= 0) {
                CharState linked = m_cur.chr;
                // Taking the link out lets it serve one result only. It becomes part of the
                // character state, so the brace that closes the result ends the link as well.
                linked.link = std::exchange(m_fieldLink, -1);
                setChar(linked);
            }
            break;
        case Kw::Li:
            // One level is 720 twips: \li1080 is 1.5 and rounds to 2, \li360 rounds to 1, and a
            // negative indent becomes 0.
            m_cur.indent = std::clamp(int(std::lround(param / 720.0)), 0, MaxIndent);
            break;
        case Kw::ListText:
            if (m_cur.dest == Destination::Text) {
                flushPendingBytes();
                flushRun();
                m_cur.dest = Destination::ListMarker;
                m_listMarker.clear();
                m_listItem = true;
            }
            break;
        case Kw::Intbl:
            setInTable(on);
            break;
        case Kw::Trowd:
            // Starts counting the columns of the new row definition. Nothing is inserted yet; the
            // row appears when its first content or \cell arrives.
            if (m_cur.dest == Destination::Text) {
                m_rowDefined = true;
                m_rowCellx = 0;
            }
            break;
        case Kw::Cellx:
            // Cell positions are not used, just their number, so the columns get no widths from
            // the file.
            if (m_cur.dest == Destination::Text && m_rowCellx < MaxTableColumns)
                ++m_rowCellx;
            break;
        case Kw::Cell:
            if (m_cur.dest == Destination::Text)
                cellEnd();
            break;
        case Kw::Row:
            if (m_cur.dest == Destination::Text)
                rowEnd();
            break;
        case Kw::Pict:
            // Earlier text has to be in the document before the picture is placed after it. A
            // picture inside any other destination is skipped as a whole.
            if (m_cur.dest == Destination::Text) {
                flushPendingBytes();
                flushRun();
                m_cur.dest = Destination::Picture;
                m_picture = PictureState();
            } else {
                startSkipping();
            }
            break;
        case Kw::PngBlip:
        case Kw::JpegBlip:
        case Kw::OtherBlip:
            if (m_cur.dest == Destination::Picture)
                m_picture.kind = info.kw;
            break;
        // The limits on size and scale keep their product within int in commitPicture: 1048576 *
        // 1000 is 1048576000.
        case Kw::PicWGoal:
            if (m_cur.dest == Destination::Picture)
                m_picture.widthTwips = std::clamp(param, 0, 1 << 20);
            break;
        case Kw::PicHGoal:
            if (m_cur.dest == Destination::Picture)
                m_picture.heightTwips = std::clamp(param, 0, 1 << 20);
            break;
        case Kw::PicScaleX:
            if (m_cur.dest == Destination::Picture)
                m_picture.scaleX = std::clamp(param, 1, 1000);
            break;
        case Kw::PicScaleY:
            if (m_cur.dest == Destination::Picture)
                m_picture.scaleY = std::clamp(param, 1, 1000);
            break;
        case Kw::Par:
            if (m_cur.dest == Destination::Text)
                paragraph();
            break;
        // Alignment is not applied at once but when the paragraph starts and again when it ends,
        // so the value in force at \par decides for the whole paragraph.
        case Kw::Ql:
            m_cur.align = Qt::AlignLeft;
            break;
        case Kw::Qc:
            m_cur.align = Qt::AlignHCenter;
            break;
        case Kw::Qr:
            m_cur.align = Qt::AlignRight;
            break;
        case Kw::Qj:
            m_cur.align = Qt::AlignJustify;
            break;
        case Kw::Plain:
            setChar(CharState());
            break;
        case Kw::B: {
            CharState s = m_cur.chr;
            s.bold = on;
            setChar(s);
            break;
        }
        case Kw::I: {
            CharState s = m_cur.chr;
            s.italic = on;
            setChar(s);
            break;
        }
        case Kw::Ul: {
            CharState s = m_cur.chr;
            s.underline = on;
            setChar(s);
            break;
        }
        case Kw::UlNone: {
            CharState s = m_cur.chr;
            s.underline = false;
            setChar(s);
            break;
        }
        case Kw::Strike:
        case Kw::Striked: {
            CharState s = m_cur.chr;
            s.strike = on;
            setChar(s);
            break;
        }
        case Kw::V: {
            CharState s = m_cur.chr;
            s.hidden = on;
            setChar(s);
            break;
        }
        case Kw::F:
            // In the font table \fN begins an entry, so the one before it is finished first; in
            // text it selects the font.
            if (m_cur.dest == Destination::FontTable) {
                commitFont();
                m_fontNumber = param;
            } else {
                CharState s = m_cur.chr;
                s.font = param;
                setChar(s);
            }
            break;
        case Kw::Fs: {
            CharState s = m_cur.chr;
            // Half points: 24 is 12 points, used when the number is missing. The limits correspond
            // to 1 and 1638 points.
            s.halfPoints = hasParam ? std::clamp(param, 2, 3276) : 24;
            setChar(s);
            break;
        }
        case Kw::Cf: {
            CharState s = m_cur.chr;
            s.color = std::max(param, 0);
            setChar(s);
            break;
        }
        case Kw::Highlight:
        case Kw::Cb: {
            CharState s = m_cur.chr;
            s.background = std::max(param, 0);
            setChar(s);
            break;
        }
        case Kw::Char:
            // Tabs and line breaks matter in text alone, whereas a dash or a quote can be part of
            // a font name or an instruction.
            if (info.ch == 0x2028 || info.ch == u'\t') {
                if (m_cur.dest == Destination::Text)
                    emitChar(info.ch);
            } else {
                emitChar(info.ch);
            }
            break;
        }
    }

    // A negative count skips nothing, and a count larger than the remaining data stops at its end,
    // so the position never passes m_end.
    void skipBinary(int count)
    {
        const ptrdiff_t n = std::min<ptrdiff_t>(std::max(count, 0), m_end - m_p);
        m_p += n;
    }

    // ----- tables -----

    void commitFont()
    {
        const QString family = m_fontName.trimmed();
        // A full table still accepts a new definition for a number it already holds.
        if (!family.isEmpty() && (m_fonts.size() < MaxTableEntries || m_fonts.contains(m_fontNumber)))
            m_fonts.insert(m_fontNumber, FontEntry{family, m_fontCodepage});
        m_fontName.clear();
        // The cached format may carry the old family of this number. The code page is cleared so
        // that a font without \fcharset does not inherit that of the one before.
        m_haveFormat = false;
        m_fontCodepage = 0;
    }

    void resetColor()
    {
        m_red = m_green = m_blue = 0;
        m_colorGiven = false;
    }

    // The guard keeps \red, \green and \blue outside the colour table from disturbing it.
    void setColorPart(int &part, int value)
    {
        if (m_cur.dest != Destination::ColorTable)
            return;
        part = std::clamp(value, 0, 255);
        m_colorGiven = true;
    }

    void commitColor()
    {
        // Each semicolon makes one entry. In "\colortbl;\red255\green0\blue0;" the first has no
        // parts and becomes an invalid colour, which formatFor treats as automatic, and red gets
        // index 1. When the table is full, colours are dropped and their indexes later fail the
        // range check.
        if (m_colors.size() < size_t(MaxTableEntries))
            m_colors.push_back(m_colorGiven ? QColor(m_red, m_green, m_blue) : QColor());
        resetColor();
        m_haveFormat = false;
    }

    // ----- text -----

    void setCodepage(int codepage)
    {
        if (codepage != m_codepage) {
            flushPendingBytes();
            m_codepage = codepage;
        }
    }

    // In text the font's own code page wins over the document's. Font names and instructions are
    // decoded with the document's, since the font in force says nothing about them.
    int activeCodepage() const
    {
        if (m_cur.dest == Destination::Text) {
            const auto it = m_fonts.constFind(m_cur.chr.font >= 0 ? m_cur.chr.font : m_defaultFont);
            if (it != m_fonts.constEnd() && it->codepage != 0)
                return it->codepage;
        }
        return m_codepage;
    }

    // A byte of the text (\'hh or a raw byte above 127), decoded by the code page in force.
    void emitByte(unsigned char byte)
    {
        const int codepage = activeCodepage();
        if (codepage == 1252 || codepage == 0 || byte < 0x80) {
            flushPendingBytes();
            emitChar(Windows1252::charOf(byte).unicode());
            return;
        }
        QStringDecoder *decoder = decoderFor(codepage);
        if (!decoder) {
            flushPendingBytes();
            emitChar(Windows1252::charOf(byte).unicode());
            return;
        }
        // Bytes of one code page are gathered so that a character of several bytes is decoded
        // whole: \'82\'a0 under 932 is the single character U+3042. A change of code page in
        // between ends the sequence.
        if (!m_pendingBytes.isEmpty() && m_pendingCodepage != codepage)
            flushPendingBytes();
        m_pendingCodepage = codepage;
        m_pendingBytes.append(char(byte));
    }

    // Creates each decoder once. A null result is stored as well, so an unsupported code page is
    // not looked up again for each byte.
    QStringDecoder *decoderFor(int codepage)
    {
        auto it = m_decoders.find(codepage);
        if (it == m_decoders.end())
            it = m_decoders.emplace(codepage, decoderForCodepage(codepage)).first;
        return it->second.get();
    }

    void flushPendingBytes()
    {
        if (m_pendingBytes.isEmpty())
            return;
        QStringDecoder *decoder = decoderFor(m_pendingCodepage);
        // Emptied before any character is emitted, because emitting can reach paragraph(), which
        // calls this method again and must find nothing left.
        const QByteArray bytes = m_pendingBytes;
        m_pendingBytes.clear();
        QString text = decoder ? decoder->decode(bytes) : Windows1252::decode(bytes);
        if (decoder)
            text += decoder->decode(QByteArrayView());  // a cut-off sequence ends here
        // Goes past emitChar on purpose: these bytes had their turn with the fallback count when
        // they were read.
        for (const QChar ch : std::as_const(text))
            emitDecoded(ch.unicode());
    }

    // A character of the text; honours the fallback count of \uN and the destination.
    void emitChar(char16_t ch)
    {
        if (m_ucSkip > 0) {
            --m_ucSkip;
            return;
        }
        flushPendingBytes();
        emitDecoded(ch);
    }

    // The common end of all character paths except the ASCII fast path. Inside a colour table just
    // the semicolon counts, and inside a picture nothing does, as its digits are read elsewhere.
    void emitDecoded(char16_t ch)
    {
        switch (m_cur.dest) {
        case Destination::FontTable:
            if (ch == u';')
                commitFont();
            else if (m_fontName.size() < MaxFontNameLength && ch >= 0x20)
                m_fontName.append(QChar(ch));
            return;
        case Destination::ColorTable:
            if (ch == u';')
                commitColor();
            return;
        case Destination::Picture:
            return;
        case Destination::ListMarker:
            // Blanks and tabs around the marker are dropped, because applyBlockFormat judges it by
            // its first character.
            if (m_listMarker.size() < 16 && ch > 0x20)
                m_listMarker.append(QChar(ch));
            return;
        case Destination::FieldInstruction:
            if (m_fieldInstruction.size() < MaxFieldInstruction)
                m_fieldInstruction.append(QChar(ch));
            return;
        case Destination::Text:
            break;
        }
        // Characters that would split blocks or frames inside QTextDocument are kept out.
        if (ch == 0x2029) {
            paragraph();
            return;
        }
        if ((ch < 0x20 && ch != u'\t') || ch == 0x7F || ch == 0xFDD0 || ch == 0xFDD1 || ch == 0xFFFC || ch == 0xFFFF)
            return;
        m_run.append(QChar(ch));
        if (m_run.size() >= RunFlushSize)
            flushRun();
    }

    void appendRun(QLatin1String text)
    {
        m_run.append(text);
        if (m_run.size() >= RunFlushSize)
            flushRun();
    }

    // All character formatting goes through here. The run is written with the old state before the
    // new one is stored, since flushRun takes its format from m_cur. An unchanged state costs
    // nothing and does not split the run.
    void setChar(const CharState &state)
    {
        if (state != m_cur.chr) {
            flushPendingBytes();
            flushRun();
            m_cur.chr = state;
        }
    }

    // Resolves font number, colour indexes and link into a Qt format. The last result is cached;
    // whoever changes fonts, colours or the default font must clear m_haveFormat. The returned
    // reference refers to the cache, so its content changes with the next call for another state.
    const QTextCharFormat &formatFor(const CharState &s)
    {
        if (m_haveFormat && s == m_formatState)
            return m_format;
        QTextCharFormat f;
        const auto font = m_fonts.constFind(s.font >= 0 ? s.font : m_defaultFont);
        if (font != m_fonts.constEnd())
            f.setFontFamilies(QStringList{font->family});
        if (s.halfPoints > 0)
            f.setFontPointSize(s.halfPoints / 2.0);
        if (s.bold)
            f.setFontWeight(QFont::Bold);
        if (s.italic)
            f.setFontItalic(true);
        if (s.underline)
            f.setFontUnderline(true);
        if (s.strike)
            f.setFontStrikeOut(true);
        // Index 0, an index beyond the table and an invalid entry all leave the colour unset, and
        // the document's own colour shows.
        if (s.color > 0 && size_t(s.color) < m_colors.size() && m_colors[size_t(s.color)].isValid())
            f.setForeground(m_colors[size_t(s.color)]);
        if (s.background > 0 && size_t(s.background) < m_colors.size() && m_colors[size_t(s.background)].isValid())
            f.setBackground(m_colors[size_t(s.background)]);
        if (s.link >= 0 && s.link < m_links.size()) {
            f.setAnchor(true);
            f.setAnchorHref(m_links.at(s.link));
        }
        m_format = f;
        m_formatState = s;
        m_haveFormat = true;
        return m_format;
    }

    // Brings the current block in line with the paragraph state: alignment, indent and list
    // membership. It runs before the first content of a block and again at its end, so it must
    // give the same result when repeated.
    void applyBlockFormat()
    {
        // A paragraph's format applies again at its end (\par): an item stays an item.
        const bool listItem = std::exchange(m_listItem, false) || m_blockListed;
        m_blockListed = listItem;
        QTextList *list = m_cursor.block().textList();
        // A new block copies the one before it, list included.
        if (list && !listItem) {
            list->remove(m_cursor.block());
            // No real indent is negative, so this forces the block format below to be written
            // again after the block has left its list.
            m_blockIndent = -1;
        }
        if (m_blockAlign != m_cur.align || m_blockIndent != m_cur.indent) {
            QTextBlockFormat f;
            f.setAlignment(m_cur.align);
            // A list item gets its depth from the list's own format; an indent on the block as
            // well would move it in twice.
            if (!listItem)
                f.setIndent(m_cur.indent);
            m_cursor.setBlockFormat(f);
            m_blockAlign = m_cur.align;
            m_blockIndent = m_cur.indent;
        }
        if (!listItem)
            return;
        // Digits or letters number the items; any other marker is a bullet.
        const QTextListFormat::Style style = !m_listMarker.isEmpty() && m_listMarker.at(0).isLetterOrNumber()
                                                 ? QTextListFormat::ListDecimal
                                                 : QTextListFormat::ListDisc;
        // List indents start at 1, so an item without \li still stands at the first level.
        const int level = std::max(1, m_cur.indent);
        list = m_cursor.block().textList();
        if (list && list->format().style() == style && list->format().indent() == level)
            return;
        if (list)
            list->remove(m_cursor.block());
        // Items join a matching list before them so that its numbering goes on; a new list would
        // start again at 1.
        if (QTextList *previous = RtfReader::listToContinue(m_cursor.block(), style, level)) {
            previous->add(m_cursor.block());
            return;
        }
        QTextListFormat f;
        f.setStyle(style);
        f.setIndent(level);
        m_cursor.createList(f);
    }

    // Writes the gathered text with the state in force, so it has to be called before that state
    // changes. Hidden text is thrown away here and creates no block or cell.
    void flushRun()
    {
        if (m_run.isEmpty())
            return;
        if (m_cur.chr.hidden) {
            m_run.clear();
            return;
        }
        beginContent();
        m_cursor.insertText(m_run, formatFor(m_cur.chr));
        m_run.clear();
    }

    // Puts the cursor where the next text belongs: the right table cell, a new paragraph.
    void beginContent()
    {
        placeCursor();
        if (m_pendingBreak) {
            m_cursor.insertBlock();
            // insertBlock copies the list of the block before. Clearing the flag lets
            // applyBlockFormat take the new paragraph out of it unless it has a marker of its own.
            m_blockListed = false;
            m_pendingBreak = false;
            m_blockFormatted = false;
        }
        if (!m_blockFormatted) {
            applyBlockFormat();
            m_blockFormatted = true;
        }
    }

    // Ends the current paragraph. The new block is made only when more text follows, so
    // the \par that closes a document's last paragraph adds no empty paragraph.
    void paragraph()
    {
        flushPendingBytes();
        flushRun();
        placeCursor();
        // A break still pending means that this paragraph is empty and needs a block now.
        // "a\par\par b\par" thus gives three blocks, "a", an empty one and "b", with nothing after
        // them.
        if (m_pendingBreak) {
            m_cursor.insertBlock();
            m_blockListed = false;
        }
        applyBlockFormat();
        m_blockFormatted = true;
        m_pendingBreak = true;
    }

    // ----- table cells -----
    //
    // Rows are made as their content comes: \trowd (with its \cellx) or \intbl open one, \cell
    // ends a cell, \row the row. A table is left when a paragraph outside the table follows.

    void setInTable(bool on)
    {
        if (m_cur.inTable != on) {
            flushPendingBytes();
            flushRun();
            m_cur.inTable = on;
        }
    }

    // The cursor is taken by value, so the caller's stays where it is. The mark is a property of
    // the block format, which isSpacer reads back.
    static void markSpacer(QTextCursor cursor, bool spacer)
    {
        QTextBlockFormat f = cursor.blockFormat();
        if (f.boolProperty(RtfReader::SpacerBlock) == spacer)
            return;
        if (spacer)
            f.setProperty(RtfReader::SpacerBlock, true);
        else
            f.clearProperty(RtfReader::SpacerBlock);
        cursor.setBlockFormat(f);
    }

    // Decides from the state whether the next content belongs in the table, and creates the table,
    // row or cell it needs. It has to run before anything is inserted, and any call may replace
    // m_cursor.
    void placeCursor()
    {
        if (m_cur.dest != Destination::Text)
            return;
        // An open row holds its content until \row, even if a \pard inside a cell has cleared the
        // table flag.
        if (!(m_cur.inTable || m_rowDefined || m_rowOpen)) {
            if (m_table)
                leaveTable(true);
            return;
        }
        if (!m_table)
            startTable();
        else if (!m_rowOpen)
            startRow();
        // \cell just counts; the cursor moves to the next cell when something is to go there.
        if (m_cellIndex != m_cellsEnded)
            moveToCell(m_cellsEnded);
    }

    // Sets the block bookkeeping to that of a fresh cell. Values left over from the block before
    // would make applyBlockFormat believe the format is already set.
    void enterCell(const QTextCursor &at)
    {
        m_cursor = at;
        m_pendingBreak = false;
        m_blockFormatted = false;
        m_blockAlign = Qt::AlignLeft;
        m_blockIndent = 0;
        m_blockListed = false;
    }

    void startTable()
    {
        const QTextBlock block = m_cursor.block();
        // QTextDocument keeps a block before every table: an empty one that no paragraph
        // of the file ended is only a spacer.
        if (!m_pendingBreak && block.length() <= 1)
            markSpacer(m_cursor, true);
        QTextTableFormat format;
        format.setCellPadding(2);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        // Without \cellx the table starts with one column, and moveToCell adds more as the first
        // row goes on.
        m_table = m_cursor.insertTable(1, std::clamp(m_rowCellx, 1, MaxTableColumns), format);
        // ... and a block after it, used when a paragraph follows the table.
        QTextCursor after(m_table->lastCursorPosition());
        after.movePosition(QTextCursor::NextBlock);
        markSpacer(after, true);
        m_row = 0;
        openRow();
    }

    void startRow()
    {
        // A count of 0 means the file gave no shape, and the row then takes the table's. A row
        // without its own \trowd keeps the count of the last one.
        if ((m_rowCellx > 0 && m_rowCellx != m_table->columns()) || m_table->rows() >= MaxTableRows) {
            // A row of another shape begins a table of its own.
            leaveTable(false);
            startTable();
            return;
        }
        m_table->appendRows(1);
        m_row = m_table->rows() - 1;
        openRow();
    }

    void openRow()
    {
        m_rowOpen = true;
        m_cellIndex = 0;
        m_cellsEnded = 0;
        enterCell(m_table->cellAt(m_row, 0).firstCursorPosition());
    }

    void moveToCell(int index)
    {
        m_cellIndex = index;
        if (index < m_table->columns()) {
            enterCell(m_table->cellAt(m_row, index).firstCursorPosition());
            return;
        }
        // The first row may still widen the table, as no other row would be changed by it. With
        // two \cellx but three filled cells, index 2 adds a third column.
        if (m_row == 0 && m_table->columns() < MaxTableColumns) {
            m_table->appendColumns(1);
            enterCell(m_table->cellAt(m_row, index).firstCursorPosition());
            return;
        }
        // No room for another cell: its text joins the row's last cell after a tab.
        enterCell(m_table->cellAt(m_row, m_table->columns() - 1).lastCursorPosition());
        // The last cell's paragraph already has its format, and the joined text must not set it
        // anew.
        m_blockFormatted = true;
        m_cursor.insertText(QStringLiteral("\t"), formatFor(m_cur.chr));
    }

    // Places the cursor before counting, so an empty cell is created and entered like any other
    // and the cells after it keep their columns.
    void cellEnd()
    {
        flushPendingBytes();
        flushRun();
        if (!m_rowOpen && !m_cur.inTable)
            m_rowDefined = true;  // a \cell without \trowd or \intbl still makes a cell
        placeCursor();
        if (m_pendingBreak) {
            // The cell's last paragraph was ended: it holds an empty one after it.
            m_cursor.insertBlock();
            m_blockListed = false;
            applyBlockFormat();
        }
        ++m_cellsEnded;
        m_pendingBreak = false;
    }

    // Closes the row and merges unused columns into its last cell. The table itself stays open,
    // because the next row may belong to it.
    void rowEnd()
    {
        flushPendingBytes();
        flushRun();
        m_rowDefined = false;
        // A \row without any cell content adds no row; outside a table it simply ends a paragraph.
        if (!m_rowOpen) {
            if (!m_cur.inTable)
                paragraph();
            return;
        }
        // The index can lie past the last column when extra cells were joined to it, hence the
        // minimum.
        const QTextTableCell current = m_table->cellAt(m_row, std::min(m_cellIndex, m_table->columns() - 1));
        // Text after the last \cell counts as one more cell, so that the merge below does not
        // begin before it.
        const bool unendedContent = m_cellIndex == m_cellsEnded && current.firstPosition() != current.lastPosition();
        const int used = std::clamp(m_cellsEnded + (unendedContent ? 1 : 0), 1, m_table->columns());
        // The row's last cell spans the columns it did not use.
        if (used < m_table->columns())
            m_table->mergeCells(m_row, used - 1, 1, m_table->columns() - used + 1);
        m_rowOpen = false;
        m_pendingBreak = false;
    }

    // Moves the cursor to the block behind the table and forgets the table. With forContent set a
    // paragraph of the file goes into that block, so it stops being a spacer.
    void leaveTable(bool forContent)
    {
        QTextCursor after(m_table->lastCursorPosition());
        after.movePosition(QTextCursor::NextBlock);
        m_table = nullptr;
        m_rowOpen = false;
        m_cursor = after;
        m_pendingBreak = false;
        m_blockFormatted = false;
        // Read from the block itself, because the recorded values still describe the cell just
        // left.
        m_blockAlign = m_cursor.blockFormat().alignment();
        m_blockIndent = m_cursor.blockFormat().indent();
        m_blockListed = false;
        if (forContent)
            markSpacer(m_cursor, false);
    }

    // ----- pictures -----

    struct PictureState
    {
        Kw kind = Kw::Unknown;
        QByteArray data;
        // The first digit of a pair waiting for its second, or -1. It is kept here because a
        // control word may interrupt the digits between two calls.
        int highNibble = -1;
        int widthTwips = 0;
        int heightTwips = 0;
        // In percent.
        int scaleX = 100;
        int scaleY = 100;
    };

    // Turns pairs of digits into bytes, 8 and 9 into 137, until a brace or backslash hands control
    // back to the main loop. Digits beyond the size limit are consumed but not stored.
    void pictureHex()
    {
        while (m_p < m_end) {
            const int v = hexValue(*m_p);
            if (v < 0) {
                if (*m_p == '\\' || *m_p == '{' || *m_p == '}')
                    return;
                ++m_p;  // line ends and blanks between the digits
                continue;
            }
            ++m_p;
            if (m_picture.highNibble < 0) {
                m_picture.highNibble = v;
            } else {
                if (m_picture.data.size() < MaxPictureBytes)
                    m_picture.data.append(char(m_picture.highNibble * 16 + v));
                m_picture.highNibble = -1;
            }
        }
    }

    // Unlike the hexadecimal form, binary data that would pass the limit is left out as a whole.
    void pictureBinary(int count)
    {
        const ptrdiff_t n = std::min<ptrdiff_t>(std::max(count, 0), m_end - m_p);
        if (m_picture.data.size() + n <= MaxPictureBytes)
            m_picture.data.append(reinterpret_cast<const char *>(m_p), n);
    }

    // A PNG or JPEG picture becomes an image of the document; others (metafiles) are left out.
    void commitPicture()
    {
        PictureState picture = std::exchange(m_picture, PictureState());
        // The declared type and the first bytes of the data must agree; otherwise the picture is
        // dropped.
        const bool png = picture.kind == Kw::PngBlip && picture.data.startsWith("\x89PNG\r\n\x1a\n");
        const bool jpeg = picture.kind == Kw::JpegBlip && picture.data.startsWith("\xFF\xD8\xFF");
        if ((!png && !jpeg) || m_cur.dest != Destination::Text || m_cur.chr.hidden)
            return;
        beginContent();
        // The running number gives each picture its own resource name, so none replaces another in
        // the document.
        const QString name = QStringLiteral("rtfpict:%1.%2").arg(++m_pictures).arg(png ? QLatin1String("png") : QLatin1String("jpg"));
        m_cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), picture.data);
        QTextImageFormat format;
        // Takes over the surrounding character format, which makes a picture inside a field's
        // result a link as well.
        format.merge(formatFor(m_cur.chr));
        format.setName(name);
        // The goal sizes are in twips; the picture shows at 96 dots per inch.
        if (picture.widthTwips > 0)
            format.setWidth(std::max(1.0, picture.widthTwips * picture.scaleX / 100.0 / 15.0));
        if (picture.heightTwips > 0)
            format.setHeight(std::max(1.0, picture.heightTwips * picture.scaleY / 100.0 / 15.0));
        m_cursor.insertImage(format);
    }

    // The next byte to read. It moves forward only and must be checked against m_end before each
    // access.
    const unsigned char *m_p;
    const unsigned char *m_end;
    QTextCursor m_cursor;

    // The table being filled, owned by the document; null outside a table.
    QTextTable *m_table = nullptr;
    int m_row = 0;
    int m_cellIndex = 0;   // the cell the cursor is in
    int m_cellsEnded = 0;  // cells of the row ended by \cell
    int m_rowCellx = 0;    // \cellx of the last \trowd
    // Set by \trowd, or by a \cell without one, until \row: content that follows belongs in a
    // table even without \intbl.
    bool m_rowDefined = false;
    // The row exists in the table and has not been ended by \row yet.
    bool m_rowOpen = false;

    PictureState m_picture;
    int m_pictures = 0;

    std::vector<GroupState> m_stack;
    GroupState m_cur;
    // Open groups beyond the depth limit, which closeGroup counts down before it pops the stack
    // again.
    int m_overflow = 0;
    int m_skipDepth = 0;
    int m_ucSkip = 0;
    bool m_done = false;

    int m_codepage = 1252;
    int m_defaultFont = 0;
    QHash<int, FontEntry> m_fonts;
    int m_fontNumber = 0;
    int m_fontCodepage = 0;
    QString m_fontName;
    std::vector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorGiven = false;

    std::unordered_map<int, std::unique_ptr<QStringDecoder>> m_decoders;
    QByteArray m_pendingBytes;
    int m_pendingCodepage = 0;

    QString m_run;
    // The last paragraph has ended but its successor has no block yet; flushing, cells and
    // pictures have to resolve it first.
    bool m_pendingBreak = false;
    // applyBlockFormat has run for the current block, so further text in it skips that step.
    bool m_blockFormatted = false;
    Qt::Alignment m_blockAlign = Qt::AlignLeft;  // of the current block; a new block copies it
    int m_blockIndent = 0;
    // The paragraph being read began with a list marker (\listtext), which is this text.
    bool m_listItem = false;
    QString m_listMarker;
    // The current block was made a list item.
    bool m_blockListed = false;
    // The instruction of the field being read, the link it names for its result, the links read.
    QString m_fieldInstruction;
    int m_fieldLink = -1;
    QStringList m_links;
    // The format last built by formatFor, the state it was built from, and whether it can still be
    // used.
    QTextCharFormat m_format;
    CharState m_formatState;
    bool m_haveFormat = false;
};

} // namespace

// Replaces the whole content of the document. Undo is off meanwhile, so the import leaves no undo
// steps, and the previous setting comes back at the end. The document then counts as unmodified.
void RtfReader::read(const QByteArray &rtf, QTextDocument &document)
{
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    {
        // The inner scope ends the parser, and with it its cursor, before the document's settings
        // are restored.
        Parser parser(rtf, document);
        parser.run();
    }
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
}

// The mark alone is not enough: a block that has received text is a paragraph whatever its format
// says. A length of 1 is an empty block, as the block's end counts too.
bool RtfReader::isSpacer(const QTextBlock &block)
{
    return block.blockFormat().boolProperty(SpacerBlock) && block.length() <= 1;
}

// Finds the list that a new item at this level continues, or null if it must start one. After
// items at levels 1, 2 and 2, a new item at level 1 passes over both deeper ones and joins the
// first list. A paragraph outside any list, or an item of a shallower level, ends the search.
QTextList *RtfReader::listToContinue(const QTextBlock &block, QTextListFormat::Style style, int level)
{
    // Back over the items of deeper lists nested in between, up to an item of this level.
    for (QTextBlock before = block.previous(); before.isValid(); before = before.previous()) {
        QTextList *list = before.textList();
        if (!list)
            return nullptr;
        const int itsLevel = std::max(1, list->format().indent());
        if (itsLevel < level)
            return nullptr;
        // The nearest item of the same level decides: with another style the new item starts its
        // own list, even if a matching one lies further back.
        if (itsLevel == level)
            return list->format().style() == style ? list : nullptr;
    }
    return nullptr;
}
