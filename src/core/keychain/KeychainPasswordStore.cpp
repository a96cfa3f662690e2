/*
 * Turns QtKeychain's asynchronous jobs into plain calls that return when the job is done. Read,
 * Write and Remove each build a job on the stack, give it the account as key and hand it to
 * runJob, which waits in a nested event loop. Other events of the thread are handled during that
 * wait, so callers can be re-entered.
 */
#include "core/keychain/KeychainPasswordStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace {

// Runs a keychain job to its end; the store's own prompts (unlocking a locked collection) may
// take the user's time, so the windows stay alive meanwhile.
QKeychain::Error runJob(QKeychain::Job &job)
{
    // The job lives on the caller's stack and is still read after it has finished, so it must not
    // delete itself.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    bool done = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done, &loop] {
        done = true;
        loop.quit();
    });
    job.start();
    // A job may finish within start(). The quit() would then come before exec(), and the loop
    // would wait forever.
    if (!done)
        loop.exec();
    return job.error();
}

} // namespace

KeychainPasswordStore::KeychainPasswordStore(const QString &service) : m_service(service) {}

PasswordStore::Result KeychainPasswordStore::Read(const QString &account, QString &password)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(account);
    switch (runJob(job)) {
    case QKeychain::NoError:
        // The caller's password is written on this path alone and stays as it was on the others.
        password = job.textData();
        return Result::Found;
    case QKeychain::EntryNotFound:
        return Result::NotFound;
    default:
        return Result::Unavailable;
    }
}

bool KeychainPasswordStore::Write(const QString &account, const QString &password)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(account);
    job.setTextData(password);
    return runJob(job) == QKeychain::NoError;
}

bool KeychainPasswordStore::Remove(const QString &account)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(account);
    const QKeychain::Error error = runJob(job);
    // An entry that was not there counts as removed, so removing twice succeeds.
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}
