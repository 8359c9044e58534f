#pragma once

#include <juce_core/juce_core.h>

namespace koband
{
// A sample file for layer B together with the reason it could not be provided, so that a caller can show
// the reason in the sample status instead of quietly playing nothing.
struct SampleLookup
{
    juce::File file;    // the file to load; may be empty, or name a missing file (the loader reports that)
    juce::String error; // why an embedded factory sample could not be provided; empty when nothing failed
};

// The embedded factory samples as ordinary files in the factory sample folder (data folder / "Samples"),
// written out on first use and repaired whenever they are missing or damaged, and the mapping of factory
// sample paths of earlier versions onto them. Safe to call from the message thread and the sample
// loader's thread: one lock serialises every check and write of these files.
namespace factorySamples
{
// The file names of the embedded samples, sorted ignoring case.
juce::StringArray names();

// The factory sample folder (not created here). Runs the former-folder migration first.
juce::File folder();

// The file on disk for an embedded sample's file name (exact case), written or verified as needed. An
// empty File when the name is not an embedded sample or the file cannot be written.
juce::File fileFor (const juce::String& name);

// The current factory sample file for a factory sample path of this or an earlier version
// (.../"Orlam Media"/product/"Samples"/name, with the former "Orlam " file-name prefix accepted);
// otherwise the argument unchanged.
juce::File resolve (const juce::File& file);

// fileFor, with the reason when an embedded sample could not be written to disk. For a name that is not
// an embedded sample both the file and the error are empty.
SampleLookup fileForWithStatus (const juce::String& name);

// resolve, with the reason when the path names a factory sample that could not be written to disk (the
// file is then the argument unchanged).
SampleLookup resolveWithStatus (const juce::File& file);

// The bytes compiled into the program for a factory sample file (a file in the factory sample folder named
// as an embedded sample), so that it can be decoded without trusting the disk; no data for any other file.
struct EmbeddedBytes
{
    const char* data = nullptr;
    int size = 0;
};
EmbeddedBytes embeddedBytesFor (const juce::File& file);

// The sample status text for an embedded sample that could not be written to disk.
juce::String writeFailureMessage (const juce::String& name);

namespace detail
{
// Empties the list of files verified in this run, as at program start. For tests.
void forgetVerifiedFiles();
} // namespace detail
} // namespace factorySamples
} // namespace koband
