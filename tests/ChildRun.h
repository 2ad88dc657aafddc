#pragma once

// Runs a program to completion with its two output streams captured, and reads what the
// system measured of it: its exit code and its peak memory.

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct ChildRun
{
    int exitCode = -1;              // -1 when it could not be started or did not exit
    int stopSignal = 0;             // the signal that ended it, if one did
    std::string standardOutput, standardError;
    long peakResidentKilobytes = 0; // the child's largest resident set
};

struct ChildOptions
{
    long fileSizeLimit = 0;                   // > 0 caps the size of any file the child writes (the system
                                              // then refuses the write that would pass it, as a full disk does)
    std::function<void (pid_t)> whileRunning; // called with the child's process id once it has started
    std::string standardInputFile;            // what standard input reads; empty: nothing (/dev/null)
    enum class Output { captured, closed, readOnly };
    Output standardOutput = Output::captured; // closed or opened for reading only, as a careless script leaves it
};

ChildRun RunChild (const std::vector<std::string>& command, const ChildOptions& options);

ChildRun RunChild (const std::vector<std::string>& command, long fileSizeLimit = 0,
                   const std::function<void (pid_t)>& whileRunning = {});
