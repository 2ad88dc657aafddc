/*
 * Runs a batch file. It reads and counts the job lines, parses each line into a job while claiming
 * its output files, and then shares the valid jobs among worker threads that each pull the next
 * index from an atomic counter. Each worker keeps its own renderers and loads a plug-in once for
 * each bundle, sample rate and block size it meets. A shared report, guarded by a mutex, counts
 * outcomes, advances the progress bar and prints failures and warnings as they happen, then the
 * summary. The return value is the failure count, which includes lines that did not parse.
 */
#include "BatchRender.h"

#include "BatchJob.h"
#include "InputFile.h"
#include "OutputFiles.h"
#include "PathBytes.h"
#include "PluginHostThread.h"
#include "PreparedRender.h"
#include "ProgressBar.h"
#include "RenderError.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

namespace gorlan::render
{
namespace
{
// What the jobs came to, told as they finish: failures and warnings at once, the rest in the summary.
class BatchReport
{
public:
    BatchReport (const juce::String& batchName, int jobCount)
        : Name (batchName), Jobs (jobCount), Bar ((double) jobCount, ProgressBar::Counting::Jobs)
    {
    }

    void Failed (int line, const juce::String& reason)
    {
        const std::lock_guard<std::mutex> lock (Guard);
        ++Failures;
        Print (line, reason);
        Advance();
    }

    void Done (int line, double seconds, const juce::String& warning)
    {
        const std::lock_guard<std::mutex> lock (Guard);
        ++Rendered;
        AudioSeconds += seconds;

        if (warning.isNotEmpty())
            Print (line, "warning: " + warning);

        Advance();
    }

    void Loaded (double seconds)
    {
        const std::lock_guard<std::mutex> lock (Guard);
        LoadSeconds.push_back (seconds);
    }

    void Summary (double wallSeconds, int workers)
    {
        Bar.Clear();
        // Prints, for example, "songs.txt: 3 jobs: 2 done, 1 failed; 12.50 s of audio in 4.10 s
        // with 2 workers", followed by the load times.
        std::cout << PathBytes::Printable (Name) << ": " << Jobs << (Jobs == 1 ? " job: " : " jobs: ") << Rendered
                  << " done, " << Failures << " failed; " << juce::String (AudioSeconds, 2) << " s of audio in "
                  << juce::String (wallSeconds, 2) << " s with " << workers << (workers == 1 ? " worker" : " workers")
                  << LoadTimes() << std::endl;
    }

    // Read without the lock; RenderBatch calls it only after every worker thread has joined.
    int FailureCount() const { return Failures; }

private:
    // Loading a plug-in silences the error stream for a moment (PluginBinary), on the hosting
    // thread: printing there keeps a report out of that moment.
    void Print (int line, const juce::String& message)
    {
        PluginHostThread::Run ([&]
        {
            Bar.Clear();
            // Carriage returns and newlines in the message become spaces, so each report stays on
            // one line.
            std::cerr << "gorlan-render: " << PathBytes::Printable (Name + ":" + juce::String (line) + ": " + message)
                                                  .replaceCharacters ("\r\n", "  ")
                      << std::endl;
        });
    }

    // Rendered and failed jobs both move the bar.
    void Advance() { Bar.Update ((double) (Rendered + Failures)); }

    juce::String LoadTimes() const
    {
        if (LoadSeconds.empty())
            return {};

        // Only the slowest load is shown. For example, loads of 0.12 s and 0.30 s print " (the
        // plug-in loaded in 300.0 ms at most, 2 times)".
        const auto slowest = *std::max_element (LoadSeconds.begin(), LoadSeconds.end());
        return " (the plug-in loaded in " + juce::String (slowest * 1000.0, 1) + " ms"
               + (LoadSeconds.size() > 1 ? " at most, " + juce::String ((int) LoadSeconds.size()) + " times)" : ")");
    }

    const juce::String Name;
    const int Jobs;
    std::mutex Guard;
    ProgressBar Bar;
    int Rendered = 0, Failures = 0;
    double AudioSeconds = 0.0;
    std::vector<double> LoadSeconds;
};

// A worker's renderers: one for each plug-in, rate and block size its jobs ask for, each loaded once.
class BatchWorker
{
public:
    explicit BatchWorker (BatchReport& reportToUse) : Report (reportToUse) {}

    JobRenderer& RendererFor (const RenderOptions& options)
    {
        // operator[] inserts an empty slot the first time a key is seen, and the slot is filled
        // just below.
        auto& renderer = Renderers[{ options.PluginBundle.getFullPathName(), options.SampleRate, options.BlockSize }];

        if (renderer == nullptr)
        {
            renderer = std::make_unique<JobRenderer> (options.PluginBundle, options.SampleRate, options.BlockSize);
            // Each load is recorded, so a plug-in that several workers need is counted once per
            // worker.
            Report.Loaded (renderer->LoadSeconds());
        }

        return *renderer;
    }

private:
    BatchReport& Report;
    std::map<std::tuple<juce::String, double, int>, std::unique_ptr<JobRenderer>> Renderers;
};

juce::String What (const std::exception& error)
{
    const auto message = juce::String::fromUTF8 (error.what());
    // A RenderError's text is shown as it is; any other exception is marked as an unexpected
    // failure.
    return dynamic_cast<const RenderError*> (&error) != nullptr ? message : "unexpected failure: " + message;
}

void RunJob (const BatchJob& job, BatchWorker& worker, BatchReport& report)
{
    try
    {
        // Inline automation is passed by pointer, null when the job has none.
        PreparedRender prepared (job.Options, job.HasInlineAutomation ? &job.InlineAutomation : nullptr);
        const auto outcome = prepared.Run (worker.RendererFor (job.Options), {});
        // Levels.Length() divided by the job's sample rate gives the seconds added to the
        // summary's audio total.
        report.Done (job.Line, (double) outcome.Levels.Length() / job.Options.SampleRate, outcome.Warning);
    }
    catch (const std::exception& error)
    {
        report.Failed (job.Line, What (error));
    }
}

std::vector<juce::File> Outputs (const RenderOptions& options)
{
    std::vector<juce::File> outputs { options.WavFile };

    // The PNG and saved state are optional. One left unset equals a default juce::File and is
    // skipped.
    for (const auto& file : { options.PngFile, options.SaveStateFile })
        if (file != juce::File())
            outputs.push_back (file);

    return outputs;
}

// Throws RenderError when a job writes a file an earlier job writes.
void ClaimOutputs (const BatchJob& job, std::map<juce::String, int>& claimed)
{
    for (const auto& output : Outputs (job.Options))
        if (const auto [place, added] = claimed.emplace (WritableDestination (output).getFullPathName(), job.Line); ! added)
            throw RenderError ("'" + output.getFullPathName() + "' is written by line " + juce::String (place->second)
                               + " too");
}

bool IsJobLine (const juce::String& line)
{
    const auto text = line.trim();
    // Blank lines and #-comment lines are skipped; the same test counts the jobs for the progress
    // bar.
    return text.isNotEmpty() && ! text.startsWith ("#");
}

// The jobs that can be rendered; the lines that cannot are reported.
std::vector<BatchJob> ReadJobs (const juce::StringArray& lines, const juce::StringArray& batchOptions,
                                const juce::File& batchFolder, BatchReport& report)
{
    std::vector<BatchJob> jobs;
    std::map<juce::String, int> claimed;

    for (int i = 0; i < lines.size(); ++i)
    {
        if (! IsJobLine (lines[i]))
            continue;

        try
        {
            // Line numbers are 1-based and include skipped lines, so they match the file.
            auto job = BatchJob::Parse (lines[i], i + 1, batchOptions, batchFolder);
            ClaimOutputs (job, claimed);
            jobs.push_back (std::move (job));
        }
        catch (const std::exception& error)
        {
            report.Failed (i + 1, What (error));
        }
    }

    return jobs;
}

void RunWorkers (const std::vector<BatchJob>& jobs, int workers, BatchReport& report)
{
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> threads;

    for (int w = 0; w < workers; ++w)
        threads.emplace_back ([&]
        {
            // Each thread builds its own worker, so renderers are never shared between threads.
            BatchWorker worker (report);

            // The atomic next++ hands each index to exactly one thread, and a thread stops once it
            // draws an index past the end.
            for (size_t i = next++; i < jobs.size(); i = next++)
                RunJob (jobs[i], worker, report);
        });

    for (auto& thread : threads)
        thread.join();
}
} // namespace

int RenderBatch (const juce::File& batchFile, const juce::StringArray& batchOptions, int workers)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    juce::StringArray lines;
    lines.addLines (InputFile::Read (batchFile, "batch file", MostBatchFileBytes).toString());

    int jobCount = 0;

    for (const auto& line : lines)
        jobCount += IsJobLine (line) ? 1 : 0;

    BatchReport report (batchFile.getFileName(), jobCount);
    const auto jobs = ReadJobs (lines, batchOptions, batchFile.getParentDirectory(), report);
    // Workers are clamped to between 1 and the number of valid jobs. For example, 8 requested with
    // 3 jobs gives 3, and 0 jobs still gives one worker, which finds nothing to do.
    const auto used = juce::jlimit (1, juce::jmax (1, (int) jobs.size()), workers);
    RunWorkers (jobs, used, report);
    report.Summary ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, used);
    return report.FailureCount();
}
} // namespace gorlan::render
