#include "fileinclude.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const char *const Open = "(";
const char *const Close = ")";

// The files being expanded in this thread, outermost first.
thread_local QStringList includeStack;

// The data as Latin-1 text up to its first zero byte: text positions are
// byte positions.
QString asText(const QByteArray &data)
{
    return QString::fromLatin1(data.constData(), int(qstrnlen(data.constData(), size_t(data.size()))));
}

QString identityOf(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Keeps a file on the include stack while it is expanded.
class StackEntry {
public:
    explicit StackEntry(const QString &identity) { includeStack.append(identity); }
    ~StackEntry() { includeStack.removeLast(); }
    StackEntry(const StackEntry &) = delete;
    StackEntry &operator=(const StackEntry &) = delete;
};

} // namespace

int getContent(const QString &text, const char *openingWord, const char *open, const char *close, int from,
               QString &argument, int &length)
{
    const QString word = QString::fromLatin1(openingWord);
    const QString openText = QString::fromLatin1(open);
    const QString closeText = QString::fromLatin1(close);
    if (openText.isEmpty() || closeText.isEmpty())
        return -1;
    const int pos = text.indexOf(word, from);
    if (pos < 0)
        return -1;
    const int start = pos + int(word.size());
    const QStringView view(text);
    int depth = 1;
    int i = start;
    while (i < text.size()) {
        if (view.mid(i).startsWith(openText)) {
            ++depth;
            i += int(openText.size());
        } else if (view.mid(i).startsWith(closeText)) {
            if (--depth == 0)
                break;
            i += int(closeText.size());
        } else {
            ++i;
        }
    }
    if (depth != 0)
        return -1;
    argument = text.mid(start, i - start).trimmed();
    length = i + int(closeText.size()) - pos;
    return pos;
}

QByteArray FileInclude::read(const QString &path, bool *ok)
{
    return read(path, QMap<QString, QString>(), ok);
}

QByteArray FileInclude::read(const QString &path, const QMap<QString, QString> &replacements, bool *ok)
{
    if (ok)
        *ok = false;
    const QString identity = identityOf(path);
    // A file that is being expanded already, or one level too deep, would
    // recurse without end: it counts as a file that cannot be opened.
    if (includeStack.contains(identity) || includeStack.size() > MaxIncludeDepth)
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray data = file.readAll();
    file.close();
    StackEntry entry(identity);
    const bool expanded = replaceAll(data, replacements);
    if (ok)
        *ok = expanded;
    return data;
}

bool FileInclude::replaceAll(QByteArray &data, const QMap<QString, QString> &replacements)
{
    bool result = true;
    if (!replacements.isEmpty())
        result = replace(data, replacements) && result;
    result = replaceRepeat(data, replacements) && result;
    result = replaceInclude(data, replacements) && result;
    return result;
}

namespace {

// What the handler of one directive decided.
struct Outcome {
    bool failed = false;  // makes the step's result false
    bool replace = false; // the directive is replaced by `text`
    QByteArray text;
    bool continueBehind = false; // go on behind the text, else at its start
};

// The loop every kind of directive shares: find the next complete
// directive from the position on, expand its argument first when the kind
// asks for it (a failure there leaves the directive and fails the step),
// let the handler decide, and go on one character further when the
// directive stays.
template <typename Handler>
bool expandEach(QByteArray &data, const char *openingWord, const QMap<QString, QString> *expandArgumentWith,
                Handler handle)
{
    bool result = true;
    int from = 0;
    QString argument;
    int length = 0;
    for (;;) {
        const int pos = getContent(asText(data), openingWord, Open, Close, from, argument, length);
        if (pos < 0)
            break;
        QByteArray bytes = argument.toLatin1();
        if (expandArgumentWith && !FileInclude::replaceAll(bytes, *expandArgumentWith)) {
            result = false;
            from = pos + 1;
            continue;
        }
        const Outcome outcome = handle(bytes);
        if (outcome.failed)
            result = false;
        if (!outcome.replace) {
            from = pos + 1;
            continue;
        }
        data.replace(pos, length, outcome.text);
        from = outcome.continueBehind ? pos + int(outcome.text.size()) : pos;
    }
    return result;
}

} // namespace

bool FileInclude::replace(QByteArray &data, const QMap<QString, QString> &replacements)
{
    return expandEach(data, "$replace(", &replacements, [&](const QByteArray &key) {
        Outcome outcome;
        const auto it = replacements.constFind(QString::fromLatin1(key));
        if (it != replacements.constEnd()) {
            outcome.replace = true;
            outcome.text = it.value().toUtf8();
            outcome.continueBehind = true;
        }
        return outcome;
    });
}

bool FileInclude::replaceRepeat(QByteArray &data, const QMap<QString, QString> &replacements)
{
    return expandEach(data, "$repeat(", nullptr, [&](const QByteArray &argument) {
        Outcome outcome;
        const int comma = int(argument.indexOf(','));
        if (comma < 0)
            return outcome;
        bool isNumber = false;
        int count = argument.left(comma).toInt(&isNumber, 10);
        if (!isNumber)
            count = 0;
        const QByteArray body = argument.mid(comma + 1);
        for (int n = 0; n < count; ++n) {
            QByteArray copy = body;
            if (replaceAll(copy, replacements)) {
                copy.replace("$index", QByteArray::number(n));
                replaceAll(copy, replacements);
            } else {
                outcome.failed = true;
            }
            outcome.text += copy;
        }
        // Everything in the copies that can be expanded has been.
        outcome.replace = true;
        return outcome;
    });
}

bool FileInclude::replaceInclude(QByteArray &data, const QMap<QString, QString> &replacements)
{
    return expandEach(data, "$include(", &replacements, [&](const QByteArray &name) {
        Outcome outcome;
        bool fileOk = false;
        outcome.text = read(QFile::decodeName(name), replacements, &fileOk);
        outcome.failed = !fileOk;
        outcome.replace = fileOk;
        return outcome;
    });
}
