// The examples of the script manual (docs/TV.DOT), as marked in its source.
//
// An example is a run of {comment} marker blocks around printed lines:
//
//   {comment} example NAME [exit=N] [caller="boardkit caller options"]
//             [rate=N] [wait="TEXT" keys="KEYS"]...
//   {comment}
//       script lines, indented by four blanks
//   {comment} file NAME        (optional, any number: a file made first)
//   {comment}
//       the file's lines
//   {comment} output
//   {comment}
//       what the caller sees
//   {comment} shows NAME       (optional: a file's lines after the run)
//   {comment}
//       ...
//   {comment} board            (optional: lines that boardkit show prints
//   {comment}                   afterwards, in this order, among others)
//       ...
//   {comment} end
//   {comment}
//
// The runs start on 24 December 2026 at 09:30:00 with the clock running ten
// times as fast (rate=N: N times; an example that shows the time of day
// takes 1, so a slow run does not see the next minute).
//
// pagemill leaves the marker blocks out, so the printed manual shows the
// script and its output; within a part, lines that are not indented are
// prose of the manual and not part of the example. Quoted option values
// take \r, \n, \e (escape), \" and \\.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ManualExample {
    std::string name;
    int line = 0;                                        // of its marker in TV.DOT
    int exitCode = 0;
    int clockRate = 10;                                  // TV_CLOCK_RATE of the run
    std::string callerOptions;                           // extra boardkit caller options
    std::vector<std::pair<std::string, std::string>> steps;   // wait for, then type
    std::string script;                                  // "\n" line ends
    std::vector<std::pair<std::string, std::string>> files;   // made before the run
    std::string output;                                  // expected caller text
    std::vector<std::pair<std::string, std::string>> shows;   // expected files after it
    std::string board;                                   // expected in boardkit show, in order
    std::string error;                                   // a marker that could not be read
};

// Every example of the manual's text, in order.
std::vector<ManualExample> ReadManualExamples(const std::string& text);

// The caller's screen at the end of the run, as the manual shows it: the
// bytes played on an ANSI terminal of 25 x 80, blanks at line ends cut and
// blank lines at the top and bottom dropped.
std::string ManualOutputText(const std::string& callerBytes);
// The same tidying for text written in the manual (expected output).
std::string TidyLines(const std::string& text);
