// Shell-style configuration files.
//
// Lines of a key, "=" and a value in double quotes; a line that begins and
// ends with "#" names a section ("#network#"), any other line beginning
// with "#" is a comment. A conf is an ini2 whose markers and comment
// character are all "#" and whose quote mode is on: load() converts each
// line to INI style (values lose their double quotes) and write() converts
// back (values in double quotes). The files are read by shell scripts, so
// in quote mode set() refuses (-11) a value that could leave its quotes:
// one holding '"', '\', '$', a backquote or a line break inside its
// optional enclosing pair of quotes (see ini2.h).
#pragma once

#include "ini2.h"

class conf : public ini2 {
public:
    conf();
    // The text (up to its terminator, at most 499998 characters; the length
    // has no effect) is parsed as it stands: "#" lines are comments, the
    // settings land in the unnamed section and keep their double quotes.
    conf(const char *text, int length);
    // Loaded from a file with the line conversion; stays empty when the
    // file cannot be read.
    explicit conf(const char *path);
    ~conf() override;

    void init() override;
};
