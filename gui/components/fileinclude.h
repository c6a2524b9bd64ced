// The include preprocessor of the JSON configuration files (menu file,
// button template, property meta-information).
//
// Directives, expanded in this order: "$replace(KEY)" (only with a non-empty
// replacement map), "$repeat(COUNT,BODY)" with "$index" as the copy's
// number from 0, "$include(FILE)". An argument runs to the ")" that closes
// the directive's own "(" (parentheses nest wherever they stand) and is
// trimmed. Bytes outside directives pass through unchanged.
//
// Every failing directive stays as it was and makes the result false; the
// rest of the text is still expanded. An include of a file that is already
// being expanded (directly or through other files), or more than
// MaxIncludeDepth levels deep, fails like a missing file.
//
// No shared state: calls from different threads do not interfere.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class FileInclude {
public:
    static constexpr int MaxIncludeDepth = 16;

    // The file's content with every directive expanded; empty and false when
    // the file cannot be opened. `ok` may be null.
    static QByteArray read(const QString &path, bool *ok);
    static QByteArray read(const QString &path, const QMap<QString, QString> &replacements, bool *ok);

    // Expands every directive in `data`; true when each one succeeded.
    static bool replaceAll(QByteArray &data, const QMap<QString, QString> &replacements);
    // One kind of directive each.
    static bool replace(QByteArray &data, const QMap<QString, QString> &replacements);
    static bool replaceRepeat(QByteArray &data, const QMap<QString, QString> &replacements);
    static bool replaceInclude(QByteArray &data, const QMap<QString, QString> &replacements);
};

// The first complete directive at or after `from`: its position (-1 when
// there is none, also when the first one found has no matching close), its
// trimmed argument and its length through the closing text.
int getContent(const QString &text, const char *openingWord, const char *open, const char *close, int from,
               QString &argument, int &length);
