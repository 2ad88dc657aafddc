#include "ChildRun.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct CaptureFile
{
    CaptureFile()
    {
        char name[] = "/tmp/gorlan-child-XXXXXX";
        descriptor = ::mkstemp (name);
        path = name;
    }

    ~CaptureFile()
    {
        if (descriptor >= 0)
            ::close (descriptor);

        ::unlink (path.c_str());
    }

    std::string contents() const
    {
        std::ifstream stream (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
    }

    CaptureFile (const CaptureFile&) = delete;
    CaptureFile& operator= (const CaptureFile&) = delete;

    int descriptor = -1;
    std::string path;
};

// Between fork and exec only async-signal-safe calls.
[[noreturn]] void becomeChild (char* const* arguments, int out, int err, long fileSizeLimit)
{
    ::dup2 (out, STDOUT_FILENO);
    ::dup2 (err, STDERR_FILENO);

    if (fileSizeLimit > 0)
    {
        const rlimit limit { (rlim_t) fileSizeLimit, (rlim_t) fileSizeLimit };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        ::signal (SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing the child
    }

    ::execv (arguments[0], arguments);
    ::_exit (127);
}
} // namespace

ChildRun RunChild (const std::vector<std::string>& command, long fileSizeLimit,
                   const std::function<void (pid_t)>& whileRunning)
{
    std::vector<char*> arguments;
    for (const auto& argument : command)
        arguments.push_back (const_cast<char*> (argument.c_str()));
    arguments.push_back (nullptr);

    CaptureFile out, err;
    ChildRun run;
    const auto child = ::fork();

    if (child == 0)
        becomeChild (arguments.data(), out.descriptor, err.descriptor, fileSizeLimit);

    if (child > 0 && whileRunning)
        whileRunning (child);

    int status = 0;
    rusage usage {};

    if (child < 0 || ::wait4 (child, &status, 0, &usage) != child)
        return run;

    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.stopSignal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    run.peakResidentKilobytes = usage.ru_maxrss;
    run.standardOutput = out.contents();
    run.standardError = err.contents();
    return run;
}
