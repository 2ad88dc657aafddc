#pragma once

#include <juce_core/juce_core.h>

namespace gorlan::render
{
// Renders the jobs of a batch file (BatchJob), one JSON object a line (blank lines and lines
// starting with # skipped), on a number of workers, each with the plug-in loaded once. Every job
// is rendered as the command line renders it alone and writes its outputs by the same rules. A
// job that fails is reported with its line and the reason, and the others still run; two jobs
// writing the same file is a failure of the later one. Prints a progress bar over the jobs and a
// summary. batchOptions: command-line arguments every job starts from. Returns the number of failed
// jobs. Throws RenderError when the batch file cannot be read.
int RenderBatch (const juce::File& batchFile, const juce::StringArray& batchOptions, int workers);

constexpr int MostWorkers = 64;
constexpr size_t MostBatchFileBytes = 64 * 1024 * 1024;
} // namespace gorlan::render
