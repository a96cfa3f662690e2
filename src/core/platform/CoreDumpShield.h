#pragma once

// Keeps the process from being dumped (no core file, no ptrace attach by other users) while at
// least one holder lives; the previous setting comes back when the last one goes.
class CoreDumpShield
{
public:
    CoreDumpShield();
    ~CoreDumpShield();
    CoreDumpShield(const CoreDumpShield &) = delete;
    CoreDumpShield &operator=(const CoreDumpShield &) = delete;

    // True while the process is marked not dumpable.
    static bool Active();
};
