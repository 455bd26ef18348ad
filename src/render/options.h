// kelvara-render's command-line options: one table from which the parser's
// table and the --help text are made.
#pragma once

namespace kelvara {

// The output kind that an output file's name implies: html for .html and
// .htm, rtf for .rtf, ansi for .ans, irc for .irc, runs for anything else.
const char *kind_for_output_name(const char *path);

// The file name extension of an output kind's files, with its dot.
const char *extension_of_kind(const char *kind);

}  // namespace kelvara
