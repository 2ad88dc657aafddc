/*
 * Draws a fixed-size picture of a render. As audio arrives through Write, the average of channels
 * 0 and 1 feeds a waveform summary and a spectrogram summary one sample at a time. Draw later lays
 * out a title, the waveform panel, the spectrogram panel below it and a shared time axis in
 * seconds. The spectrogram's row count comes from the same layout the picture uses, so its image
 * fills its panel pixel for pixel. WritePng stores the image through a descriptor stream and turns
 * any failure into a RenderError.
 */
#include "RenderPicture.h"

#include "RenderError.h"
#include "DescriptorOutput.h"

#include <cmath>

namespace gorlan::render
{
namespace
{
constexpr int PictureWidth = 1200;
constexpr int PictureHeight = 640;
constexpr int WaveformHeight = 150;
constexpr int PanelGap = 12;
constexpr int WaveformRuns = 16 * PictureWidth;  // several per column, so column edges fall close
constexpr int SpectraKept = 2 * PictureWidth;

const juce::Colour Background (0xff15171c);
const juce::Colour TextColour (0xffc8ccd4);
const juce::Colour GridColour (0x30ffffff);
const juce::Colour WaveColour (0xff5ec8c0);
const juce::Colour WaveRmsColour (0xff2f7f7a);

struct Layout
{
    juce::Rectangle<int> Title, Waveform, Spectrogram, TimeAxis;
};

// Trims a 64-pixel left margin for labels and a 24-pixel right margin. For 1200 × 640 this gives a
// 1112-wide plot, a 34-pixel title, a 150-pixel waveform, a 12-pixel gap and a 40-pixel time axis,
// leaving 640 − 34 − 40 − 150 − 12 = 404 rows for the spectrogram.
Layout LayoutFor (juce::Rectangle<int> area)
{
    Layout layout;
    area = area.withTrimmedLeft (64).withTrimmedRight (24);
    layout.Title = area.removeFromTop (34);
    layout.TimeAxis = area.removeFromBottom (40);
    layout.Waveform = area.removeFromTop (WaveformHeight);
    area.removeFromTop (PanelGap);
    layout.Spectrogram = area;
    return layout;
}

void DrawWaveform (juce::Graphics& g, const WaveformSummary& waveform, juce::Rectangle<int> area)
{
    const float middle = (float) area.getCentreY();
    const float halfHeight = (float) area.getHeight() * 0.5f;

    g.setColour (GridColour);
    // Grid lines at zero and at half scale above and below, with level 1 at the panel's top.
    for (const auto level : { -0.5f, 0.0f, 0.5f })
        g.drawHorizontalLine (juce::roundToInt (middle - level * halfHeight), (float) area.getX(), (float) area.getRight());

    // One entry of highest, lowest and RMS level for each pixel column of the panel, indexed by x
    // below.
    const auto columns = waveform.Columns (area.getWidth());

    for (int x = 0; x < area.getWidth(); ++x)
    {
        const auto& levels = columns[(size_t) x];
        const auto column = area.getX() + x;

        g.setColour (WaveColour);
        // Peaks are clamped to ±1 so clipped audio stays inside the panel, and the extra pixel
        // keeps a column whose highest equals its lowest visible.
        g.drawVerticalLine (column, middle - juce::jmin (1.0f, levels.Highest) * halfHeight,
                            middle - juce::jmax (-1.0f, levels.Lowest) * halfHeight + 1.0f);
        g.setColour (WaveRmsColour);
        g.drawVerticalLine (column, middle - levels.Rms * halfHeight, middle + levels.Rms * halfHeight + 1.0f);
    }

    g.setColour (TextColour);
    g.setFont (juce::FontOptions (12.0f));
    g.drawText ("+1", area.getX() - 40, area.getY() - 6, 34, 12, juce::Justification::centredRight);
    g.drawText ("-1", area.getX() - 40, area.getBottom() - 6, 34, 12, juce::Justification::centredRight);
}

void DrawFrequencyAxis (juce::Graphics& g, FrequencyRange frequencies, juce::Rectangle<int> area)
{
    g.setFont (juce::FontOptions (12.0f));

    for (const double frequency : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        // Ticks outside the drawn range are skipped, so at a 32 kHz rate, whose top is 16 kHz, the
        // 20k label does not appear.
        if (frequency < frequencies.Lowest || frequency > frequencies.Highest)
            continue;

        const auto y = area.getY() + juce::roundToInt (FrequencyToY (frequency, frequencies, area.getHeight()));
        // Values from 1000 Hz up are shown in kilohertz, so 2000 reads "2k".
        const auto label = frequency >= 1000.0 ? juce::String (frequency / 1000.0) + "k" : juce::String (frequency);
        g.setColour (GridColour);
        g.drawHorizontalLine (y, (float) area.getX(), (float) area.getRight());
        g.setColour (TextColour);
        g.drawText (label, area.getX() - 44, y - 6, 38, 12, juce::Justification::centredRight);
    }

    g.drawText ("Hz", area.getX() - 44, area.getBottom() - 12, 38, 12, juce::Justification::centredRight);
}

// Picks the first step that splits the length into at most 12 intervals. For 7 s, 0.5 gives 14 and
// is passed over, while 1.0 gives 7 and is taken. Past 3600 s every listed step is too fine, and
// ticks fall every 600 s.
double TickSpacing (double seconds)
{
    for (const double step : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 300.0 })
        if (seconds / step <= 12.0)
            return step;

    return 600.0;
}

void DrawTimeAxis (juce::Graphics& g, double seconds, const Layout& layout)
{
    const auto plot = layout.Waveform.getUnion (layout.Spectrogram);
    const double step = TickSpacing (seconds);
    g.setFont (juce::FontOptions (12.0f));

    // The small allowance keeps the last tick when the length is an exact multiple of the step but
    // the product rounds slightly above it.
    for (int tick = 0; tick * step <= seconds + 1.0e-9; ++tick)
    {
        const double time = tick * step;
        // A zero-length render puts its single tick at the left edge instead of dividing by zero.
        const int x = plot.getX() + juce::roundToInt (seconds > 0.0 ? time / seconds * plot.getWidth() : 0.0);
        g.setColour (GridColour);
        g.drawVerticalLine (x, (float) plot.getY(), (float) plot.getBottom() + 5.0f);
        g.setColour (TextColour);
        g.drawText (juce::String (time, step < 1.0 ? 1 : 0) + " s", x - 30, layout.TimeAxis.getY() + 8, 60, 14,
                    juce::Justification::centred);
    }
}
} // namespace

// The frequency range tops out at the lower of 20 kHz and half the rate, e.g. 16 kHz at 32 kHz,
// and the spectrogram's first hop is sized from the expected length in samples.
RenderPicture::RenderPicture (double rate, double expectedSeconds)
    : SampleRate (rate), Frequencies { 20.0, juce::jmin (20000.0, rate / 2.0) },
      Waveform (WaveformRuns),
      Spectrogram (rate, Frequencies, LayoutFor ({ PictureWidth, PictureHeight }).Spectrogram.getHeight(), SpectraKept,
                   (juce::int64) (expectedSeconds * rate))
{
}

void RenderPicture::Write (const float* const* channels, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Reads channels 0 and 1 only, so the sink expects at least two channels.
        const float mono = 0.5f * (channels[0][i] + channels[1][i]);
        Waveform.Add (mono);
        Spectrogram.Add (mono);
    }

    // Length counts sample frames and gives the time axis its seconds in Draw.
    Length += numSamples;
}

juce::Image RenderPicture::Draw (const juce::String& title)
{
    juce::Image picture (juce::Image::RGB, PictureWidth, PictureHeight, true);
    juce::Graphics g (picture);
    const auto layout = LayoutFor (picture.getBounds());

    g.fillAll (Background);
    g.setColour (TextColour);
    g.setFont (juce::FontOptions (15.0f));
    g.drawText (title, layout.Title, juce::Justification::centredLeft);

    DrawWaveform (g, Waveform, layout.Waveform);
    // The spectrogram image has the panel's width and the row count fixed at construction, and is
    // placed at the panel's top-left.
    g.drawImageAt (Spectrogram.Draw (layout.Spectrogram.getWidth()), layout.Spectrogram.getX(), layout.Spectrogram.getY());
    DrawFrequencyAxis (g, Frequencies, layout.Spectrogram);
    DrawTimeAxis (g, (double) Length / SampleRate, layout);
    return picture;
}

void WritePng (const juce::Image& image, const juce::File& file, const juce::String& targetName)
{
    DescriptorOutput stream (file);
    // The PNG is written only when the stream opened without a failure message.
    const bool written = stream.Failure().isEmpty() && juce::PNGImageFormat().writeImageToStream (image, stream);

    // Flushing before the second check lets errors still held in the buffer surface as a failure.
    if (written)
        stream.flush();

    if (! written || stream.Failure().isNotEmpty())
        throw RenderError (WithReason ("cannot write '" + targetName + "'", stream.Failure()));
}
} // namespace gorlan::render
