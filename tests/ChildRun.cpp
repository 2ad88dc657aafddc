/*
 * Runs a command in a child process and collects its exit code, terminating signal, peak resident
 * memory, and captured standard output and error. RunChild builds a null-terminated argument
 * array, opens the standard input file (or /dev/null), creates two temporary capture files, then
 * forks. The child rewires its descriptors in becomeChild and execs. The parent closes its copy of
 * the input, runs the optional whileRunning callback with the child's pid, and waits with wait4.
 * The capture files are read only after the child has been reaped, and they are removed when
 * RunChild returns.
 */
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
        // mkstemp replaces the XXXXXX suffix in place, so name holds the real path afterwards; if
        // creation fails, descriptor is negative.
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
        // Reads by path rather than through descriptor, so reading starts at the beginning
        // whatever offset the child's writes left on the shared descriptor.
        std::ifstream stream (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
    }

    CaptureFile (const CaptureFile&) = delete;
    CaptureFile& operator= (const CaptureFile&) = delete;

    int descriptor = -1;
    std::string path;
};

// Between fork and exec only async-signal-safe calls.
[[noreturn]] void becomeChild (char* const* arguments, int in, int out, int err, const ChildOptions& options)
{
    // The child starts as a shell's foreground job does, whatever this process ignores or blocks
    // (a test run started in the background ignores SIGINT and SIGQUIT).
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        if (signalNumber != SIGKILL && signalNumber != SIGSTOP)
            ::signal (signalNumber, SIG_DFL);

    sigset_t none;
    sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);

    ::dup2 (in, STDIN_FILENO);
    ::dup2 (err, STDERR_FILENO);

    // In the remaining case stdout becomes the read-only input descriptor, so the child's writes
    // to it fail instead of landing anywhere.
    if (options.standardOutput == ChildOptions::Output::captured)
        ::dup2 (out, STDOUT_FILENO);
    else if (options.standardOutput == ChildOptions::Output::closed)
        ::close (STDOUT_FILENO);
    else
        ::dup2 (in, STDOUT_FILENO); // open for reading only

    if (options.fileSizeLimit > 0)
    {
        // Soft and hard limits are set alike, so the child cannot raise the limit again.
        const rlimit limit { (rlim_t) options.fileSizeLimit, (rlim_t) options.fileSizeLimit };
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
    ChildOptions options;
    options.fileSizeLimit = fileSizeLimit;
    options.whileRunning = whileRunning;
    return RunChild (command, options);
}

ChildRun RunChild (const std::vector<std::string>& command, const ChildOptions& options)
{
    std::vector<char*> arguments;
    for (const auto& argument : command)
        arguments.push_back (const_cast<char*> (argument.c_str()));
    arguments.push_back (nullptr);

    CaptureFile out, err;
    ChildRun run;
    const auto inputPath = options.standardInputFile.empty() ? std::string ("/dev/null") : options.standardInputFile;
    // O_CLOEXEC closes this descriptor in the exec'd program, but the copy dup2 places on standard
    // input does not carry the flag and stays open.
    const int in = ::open (inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    const auto child = ::fork();

    // The child never returns from becomeChild: it either execs or exits with 127.
    if (child == 0)
        becomeChild (arguments.data(), in, out.descriptor, err.descriptor, options);

    if (in >= 0)
        ::close (in);

    // whileRunning runs before the wait, so it can signal or observe the live child; it is skipped
    // when fork failed.
    if (child > 0 && options.whileRunning)
        options.whileRunning (child);

    int status = 0;
    rusage usage {};

    // A failed fork or wait returns run default-constructed, with no output read.
    if (child < 0 || ::wait4 (child, &status, 0, &usage) != child)
        return run;

    // A child killed by a signal gets exitCode −1 and its signal in stopSignal; a normal exit
    // leaves stopSignal 0, and a failed execv shows up as exit code 127.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.stopSignal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    run.peakResidentKilobytes = usage.ru_maxrss;
    run.standardOutput = out.contents();
    run.standardError = err.contents();
    return run;
}
