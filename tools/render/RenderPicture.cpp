#include "RenderPicture.h"

#include "RenderError.h"
#include "DescriptorOutput.h"

#include <cmath>

namespace gorlan::render
{
namespace
{
constexpr int pictureWidth = 1200;
constexpr int pictureHeight = 640;
constexpr int waveformHeight = 150;
constexpr int panelGap = 12;
constexpr int waveformRuns = 16 * pictureWidth;  // several per column, so column edges fall close
constexpr int spectraKept = 2 * pictureWidth;

const juce::Colour background (0xff15171c);
const juce::Colour textColour (0xffc8ccd4);
const juce::Colour gridColour (0x30ffffff);
const juce::Colour waveColour (0xff5ec8c0);
const juce::Colour waveRmsColour (0xff2f7f7a);

struct Layout
{
    juce::Rectangle<int> title, waveform, spectrogram, timeAxis;
};

Layout layoutFor (juce::Rectangle<int> area)
{
    Layout layout;
    area = area.withTrimmedLeft (64).withTrimmedRight (24);
    layout.title = area.removeFromTop (34);
    layout.timeAxis = area.removeFromBottom (40);
    layout.waveform = area.removeFromTop (waveformHeight);
    area.removeFromTop (panelGap);
    layout.spectrogram = area;
    return layout;
}

void drawWaveform (juce::Graphics& g, const WaveformSummary& waveform, juce::Rectangle<int> area)
{
    const float middle = (float) area.getCentreY();
    const float halfHeight = (float) area.getHeight() * 0.5f;

    g.setColour (gridColour);
    for (const auto level : { -0.5f, 0.0f, 0.5f })
        g.drawHorizontalLine (juce::roundToInt (middle - level * halfHeight), (float) area.getX(), (float) area.getRight());

    const auto columns = waveform.columns (area.getWidth());

    for (int x = 0; x < area.getWidth(); ++x)
    {
        const auto& levels = columns[(size_t) x];
        const auto column = area.getX() + x;

        g.setColour (waveColour);
        g.drawVerticalLine (column, middle - juce::jmin (1.0f, levels.highest) * halfHeight,
                            middle - juce::jmax (-1.0f, levels.lowest) * halfHeight + 1.0f);
        g.setColour (waveRmsColour);
        g.drawVerticalLine (column, middle - levels.rms * halfHeight, middle + levels.rms * halfHeight + 1.0f);
    }

    g.setColour (textColour);
    g.setFont (juce::FontOptions (12.0f));
    g.drawText ("+1", area.getX() - 40, area.getY() - 6, 34, 12, juce::Justification::centredRight);
    g.drawText ("-1", area.getX() - 40, area.getBottom() - 6, 34, 12, juce::Justification::centredRight);
}

void drawFrequencyAxis (juce::Graphics& g, FrequencyRange frequencies, juce::Rectangle<int> area)
{
    g.setFont (juce::FontOptions (12.0f));

    for (const double frequency : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        if (frequency < frequencies.lowest || frequency > frequencies.highest)
            continue;

        const auto y = area.getY() + juce::roundToInt (frequencyToY (frequency, frequencies, area.getHeight()));
        const auto label = frequency >= 1000.0 ? juce::String (frequency / 1000.0) + "k" : juce::String (frequency);
        g.setColour (gridColour);
        g.drawHorizontalLine (y, (float) area.getX(), (float) area.getRight());
        g.setColour (textColour);
        g.drawText (label, area.getX() - 44, y - 6, 38, 12, juce::Justification::centredRight);
    }

    g.drawText ("Hz", area.getX() - 44, area.getBottom() - 12, 38, 12, juce::Justification::centredRight);
}

double tickSpacing (double seconds)
{
    for (const double step : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 300.0 })
        if (seconds / step <= 12.0)
            return step;

    return 600.0;
}

void drawTimeAxis (juce::Graphics& g, double seconds, const Layout& layout)
{
    const auto plot = layout.waveform.getUnion (layout.spectrogram);
    const double step = tickSpacing (seconds);
    g.setFont (juce::FontOptions (12.0f));

    for (int tick = 0; tick * step <= seconds + 1.0e-9; ++tick)
    {
        const double time = tick * step;
        const int x = plot.getX() + juce::roundToInt (seconds > 0.0 ? time / seconds * plot.getWidth() : 0.0);
        g.setColour (gridColour);
        g.drawVerticalLine (x, (float) plot.getY(), (float) plot.getBottom() + 5.0f);
        g.setColour (textColour);
        g.drawText (juce::String (time, step < 1.0 ? 1 : 0) + " s", x - 30, layout.timeAxis.getY() + 8, 60, 14,
                    juce::Justification::centred);
    }
}
} // namespace

RenderPicture::RenderPicture (double rate, double expectedSeconds)
    : sampleRate (rate), frequencies { 20.0, juce::jmin (20000.0, rate / 2.0) },
      waveform (waveformRuns),
      spectrogram (rate, frequencies, layoutFor ({ pictureWidth, pictureHeight }).spectrogram.getHeight(), spectraKept,
                   (juce::int64) (expectedSeconds * rate))
{
}

void RenderPicture::write (const float* const* channels, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float mono = 0.5f * (channels[0][i] + channels[1][i]);
        waveform.add (mono);
        spectrogram.add (mono);
    }

    length += numSamples;
}

juce::Image RenderPicture::draw (const juce::String& title)
{
    juce::Image picture (juce::Image::RGB, pictureWidth, pictureHeight, true);
    juce::Graphics g (picture);
    const auto layout = layoutFor (picture.getBounds());

    g.fillAll (background);
    g.setColour (textColour);
    g.setFont (juce::FontOptions (15.0f));
    g.drawText (title, layout.title, juce::Justification::centredLeft);

    drawWaveform (g, waveform, layout.waveform);
    g.drawImageAt (spectrogram.draw (layout.spectrogram.getWidth()), layout.spectrogram.getX(), layout.spectrogram.getY());
    drawFrequencyAxis (g, frequencies, layout.spectrogram);
    drawTimeAxis (g, (double) length / sampleRate, layout);
    return picture;
}

void writePng (const juce::Image& image, const juce::File& file, const juce::String& targetName)
{
    DescriptorOutput stream (file);
    const bool written = stream.failure().isEmpty() && juce::PNGImageFormat().writeImageToStream (image, stream);

    if (written)
        stream.flush();

    if (! written || stream.failure().isNotEmpty())
        throw RenderError (withReason ("cannot write '" + targetName + "'", stream.failure()));
}
} // namespace gorlan::render
