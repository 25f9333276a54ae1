#pragma once
// One running copy per home: a lock file in the home held with flock, plus a local socket on
// which the holder listens. The holder writes the socket's address into the lock file, so a
// second start finds it whatever its environment (another login session, sudo, a desktop
// launcher with another runtime folder); it asks the holder to come forward and is told to
// exit.
#include <functional>
#include <memory>
#include <string>

class CSingleInstance {
public:
    CSingleInstance();
    ~CSingleInstance();  // releases the lock
    // The lock of the folder `dir`: the file "<dir>/<name>.lock". A folder that cannot hold
    // it (read-only, no locks) falls back to the lock `runtimeName` in the runtime folder,
    // as Acquire(runtimeName) takes it. Returns true when this process is the first;
    // onActivate then runs on the UI thread each time another start asks. Returns false
    // after asking the holder to activate (the caller should exit); ReachedHolder says
    // whether the holder heard it.
    bool Acquire(const std::string& dir, const std::string& name, const std::string& runtimeName,
                 std::function<void()> onActivate);
    // The lock `name` in the runtime folder ($XDG_RUNTIME_DIR, else the temp directory).
    bool Acquire(const std::string& name, std::function<void()> onActivate);
    void Release();
    bool IsHolder() const;
    // After a failed Acquire: true when the holder was asked to come forward.
    bool ReachedHolder() const;
    // The lock file this process holds or found held; empty before Acquire.
    std::string HeldPath() const;
    // Where the runtime-folder lock file for name lives.
    static std::string LockPath(const std::string& name);

private:
    // 1 = held, 0 = held by another process, -1 = the lock file cannot be used here.
    int AcquireAt(const std::string& lockPath, std::function<void()>& onActivate);
    struct Impl;
    std::unique_ptr<Impl> d;
};
