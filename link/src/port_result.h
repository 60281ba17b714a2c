// PortResult: what one call on the serial port came to. A failed system call
// keeps its name and the errno it left, so the caller can say why.
#pragma once

#include <cerrno>

struct PortResult {
    enum class Status { Ok, TimedOut, Stopped, Failed };

    Status status = Status::Ok;
    const char* failedCall = nullptr;  // the system call that failed; null when no call did
    int error = 0;                     // errno of the failure

    static PortResult Ok() { return {}; }
    static PortResult TimedOut() { return {Status::TimedOut}; }
    /// The port is stopping (the link is closing).
    static PortResult Stopped() { return {Status::Stopped}; }
    /// call failed with error; a null call is a failure no system call reported (a setting
    /// the port cannot take, a device of the wrong kind, a hang-up).
    static PortResult Failed(const char* call, int error) { return {Status::Failed, call, error}; }
    /// call failed: errno as it left it.
    static PortResult CallFailed(const char* call) { return Failed(call, errno); }

    bool IsOk() const { return status == Status::Ok; }
    bool IsStopped() const { return status == Status::Stopped; }
};
