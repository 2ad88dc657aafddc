/*
 * Holds one plug-in instance together with the shared binary that made it. The instance is made
 * from the binary on construction and deleted on the hosting thread on destruction.
 */
#include "HostedPlugin.h"

#include "PluginHostThread.h"

namespace gorlan::render
{
HostedPlugin::HostedPlugin (const juce::File& bundle, double sampleRate, int blockSize)
    : HostedPlugin (std::make_shared<PluginBinary> (bundle), sampleRate, blockSize)
{
}

HostedPlugin::HostedPlugin (std::shared_ptr<PluginBinary> binary, double sampleRate, int blockSize)
    : Binary (std::move (binary)), Instance (Binary->NewInstance (sampleRate, blockSize))
{
}

HostedPlugin::~HostedPlugin()
{
    // The instance goes before the binary that made it.
    PluginHostThread::Run ([this] { Instance.reset(); });
}
} // namespace gorlan::render
