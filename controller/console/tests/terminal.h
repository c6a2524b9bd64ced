// What a VT100 terminal shows of the console's output, for tests that read
// the screens a client gets: 25 rows of 80 characters; cursor moves, erase
// to the end of the row and of the screen; attributes are ignored.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace consoletest {

class Terminal {
public:
    Terminal() : rows(25, std::string()) {}

    void feed(const std::string &text)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\33' && i + 1 < text.size() && text[i + 1] == '[') {
                size_t j = i + 2;
                while (j < text.size() && !isalpha(static_cast<unsigned char>(text[j])))
                    ++j;
                if (j >= text.size())
                    return;
                control(text.substr(i + 2, j - i - 2), text[j]);
                i = j;
            } else if (c == '\r') {
                x = 0;
            } else if (c == '\n') {
                y = y < 24 ? y + 1 : 24;
            } else if (x < 80) {
                std::string &r = rows[y];
                if (r.size() <= static_cast<size_t>(x))
                    r.resize(static_cast<size_t>(x), ' ');
                r.replace(static_cast<size_t>(x), 1, 1, c);
                ++x;
            }
        }
    }
    // Row r (0 = top) without trailing blanks.
    std::string row(int r) const
    {
        std::string s = rows[static_cast<size_t>(r)];
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    // Page line of the console (0..15): row 2 + line.
    std::string page(int line) const { return row(2 + line); }

private:
    void control(const std::string &args, char op)
    {
        if (op == 'H') {
            int r = 1, c = 1;
            sscanf(args.c_str(), "%d;%d", &r, &c);
            y = r - 1;
            x = c - 1;
        } else if (op == 'K') {
            if (rows[y].size() > static_cast<size_t>(x))
                rows[y].resize(static_cast<size_t>(x));
        } else if (op == 'J') {
            if (rows[y].size() > static_cast<size_t>(x))
                rows[y].resize(static_cast<size_t>(x));
            for (int r = y + 1; r < 25; ++r)
                rows[r].clear();
        }
    }

    std::vector<std::string> rows;
    int x = 0;
    int y = 0;
};

} // namespace consoletest
