/*
 * Each constructor skips the base set-up through NoInit and calls init(), so "#" markers and quote
 * mode precede parsing.
 */
#include "conf.h"

conf::conf() : ini2(NoInit{})
{
    init();
}

conf::conf(const char *text, int) : ini2(NoInit{})
{
    init();
    parseRaw(text);
}

conf::conf(const char *path) : ini2(NoInit{})
{
    init();
    load(path);
}

conf::~conf() = default;

void conf::init()
{
    ini2::init();
    openMarker = '#';
    closeMarker = '#';
    commentChar = '#';
    quoteMode = 1;
}
