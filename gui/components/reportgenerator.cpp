/*
 * Fills an HTML template held as a rich-text document, passes it to a list of output sinks and
 * waits for their outcome signals. Fields are found by a regular-expression search whose cursor is
 * then read from or written over. Sinks can be made by class name from a table of meta-objects.
 * The generator owns its sinks and compares the set of finished ones with the list of added ones;
 * when the sizes match it emits generationFinished and schedules its own deletion. Sinks therefore
 * have to be added before generate().
 */
#include "reportgenerator.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

#include "reportsinks.h"

namespace {

const char *const SignResource = "sign";

// The table is built on first use, so a registration made during static initialisation already
// finds the two built-in entries in it.
QHash<QString, const QMetaObject *> &sinkTypes()
{
    static QHash<QString, const QMetaObject *> types{
        {QString::fromLatin1(PdfReportSink::staticMetaObject.className()), &PdfReportSink::staticMetaObject},
        {QString::fromLatin1(PsPrinterReportSink::staticMetaObject.className()),
         &PsPrinterReportSink::staticMetaObject},
    };
    return types;
}

// Selects from the cursor to the end of its line: the end of the paragraph
// or the next line break inside it.
void selectToEndOfLine(QTextCursor &cursor)
{
    // Positions in a cursor count from the start of the document, those in the text from the start
    // of the block. In a block "Name: x", line break, "City: y" with the cursor 6 characters in,
    // the break is found at 7 and just "x" is selected.
    const QTextBlock block = cursor.block();
    const QString text = block.text();
    const int from = cursor.position() - block.position();
    int end = text.indexOf(QChar(QChar::LineSeparator), from);
    if (end < 0)
        end = text.size();
    cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
}

} // namespace

// ---- ReportDocument ----

ReportDocument::ReportDocument(QObject *parent) : QTextDocument(parent) {}

void ReportDocument::setHtml(const QString &html, const QString &folder)
{
    // The folder has to be known before the HTML is parsed, because loadResource builds its paths
    // from it as soon as a resource is asked for.
    m_folder = folder;
    QTextDocument::setHtml(html);
}

QVariant ReportDocument::loadResource(int type, const QUrl &url)
{
    // With the folder "/srv/forms" the source "logo.png" is read from "/srv/forms/logo.png". A
    // file that gives no image falls through to the base class. The signature does not come this
    // way: addResource has already put it among the document's own resources.
    if (type == QTextDocument::ImageResource) {
        const QImage image(QStringLiteral("%1/%2").arg(m_folder, url.toString()));
        if (!image.isNull())
            return image;
    }
    return QTextDocument::loadResource(type, url);
}

// ---- AbstractReportSink ----

AbstractReportSink::AbstractReportSink(QObject *parent) : QObject(parent) {}

bool AbstractReportSink::registerSinkType(const QMetaObject *type)
{
    // Refusing other classes here keeps the table to types that createSink can cast. A second type
    // with the same class name replaces the first. Just the pointer is kept, so the meta-object
    // has to outlive the table, as a staticMetaObject does.
    if (!type || !type->inherits(&AbstractReportSink::staticMetaObject))
        return false;
    sinkTypes().insert(QString::fromLatin1(type->className()), type);
    return true;
}

AbstractReportSink *AbstractReportSink::createSink(const QString &typeName)
{
    const QMetaObject *type = sinkTypes().value(typeName);
    if (!type)
        return nullptr;
    // newInstance gives null when the class has no invokable constructor without arguments; the
    // cast then gives null too, and deleting null does nothing.
    QObject *object = type->newInstance();
    auto *sink = qobject_cast<AbstractReportSink *>(object);
    if (!sink)
        delete object;
    return sink;
}

// ---- ReportGenerator ----

ReportGenerator::ReportGenerator(QObject *parent) : QObject(parent), document(new ReportDocument(this)) {}

ReportGenerator::~ReportGenerator()
{
    qDebug() << "ReportGenerator::~ReportGenerator()";
}

bool ReportGenerator::loadTemplate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    // Cutting at the zero byte comes before the UTF-8 decoding, so nothing behind it reaches the
    // HTML parser.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    document->setHtml(QString::fromUtf8(bytes), QFileInfo(path).absolutePath());
    return true;
}

QTextCursor ReportGenerator::findField(const QString &pattern) const
{
    return document->find(QRegularExpression(pattern), 0, QTextDocument::FindCaseSensitively);
}

void ReportGenerator::setDocumentField(const QString &name, const QString &value)
{
    // The pattern ends in a colon and a space, so the match covers the label. Clearing the
    // selection leaves the cursor behind it, and the label survives: in "Name: placeholder" the
    // match is 0 to 6, and 6 to 17 is replaced. The field can thus be found and set again.
    QTextCursor cursor = findField(name + QStringLiteral("\\: "));
    if (cursor.isNull())
        return;
    cursor.clearSelection();
    selectToEndOfLine(cursor);
    cursor.insertText(value);
}

void ReportGenerator::setDocumentField(const QString &name, const QImage &image)
{
    const QString resource = QString::fromLatin1(SignResource);
    document->addResource(QTextDocument::ImageResource, QUrl(resource), image);
    // Here the pattern is the bare name and the match stays selected, so insertImage overwrites
    // the name itself. A second call finds the next occurrence, if there is one, and both places
    // then refer to the newest image.
    QTextCursor cursor = findField(name);
    if (cursor.isNull())
        return;
    cursor.insertImage(resource);
}

QString ReportGenerator::documentField(const QString &name) const
{
    QTextCursor cursor = findField(name + QStringLiteral("\\: "));
    if (cursor.isNull())
        return QString();
    cursor.clearSelection();
    selectToEndOfLine(cursor);
    return cursor.selectedText();
}

void ReportGenerator::addReportSink(AbstractReportSink *sink)
{
    if (!sink)
        return;
    sink->setParent(this);
    // The slots identify the sink through sender(), so the sink itself has to be the emitter of
    // these signals.
    connect(sink, &AbstractReportSink::generationFinished, this, &ReportGenerator::reportGenerationFinished);
    connect(sink, &AbstractReportSink::generationFailed, this, &ReportGenerator::reportGenerationFailed);
    sinks.append(sink);
}

void ReportGenerator::addReportSink(const QString &spec)
{
    // Only the first bar separates, so the configuration may contain more of them.
    // "PdfReportSink|/tmp/report.pdf" has it at 13: the type is the first 13 characters, the
    // configuration starts at 14. Without a bar the configuration is empty.
    const qsizetype bar = spec.indexOf(QLatin1Char('|'));
    const QString type = bar < 0 ? spec : spec.left(bar);
    const QString configuration = bar < 0 ? QString() : spec.mid(bar + 1);
    AbstractReportSink *sink = AbstractReportSink::createSink(type);
    if (!sink) {
        qCritical() << "[ReportGenerator::addReportSink()]: Report sink type not registered to Qt.";
        return;
    }
    sink->configure(configuration);
    addReportSink(sink);
}

bool ReportGenerator::generate()
{
    if (sinks.isEmpty()) {
        qWarning() << "ReportGenerator::generate(): No report sinks.";
        return false;
    }
    // Over a copy: a sink may report, and so change the counts, before its
    // generateReport returns.
    const QList<AbstractReportSink *> all = sinks;
    for (AbstractReportSink *sink : all)
        sink->generateReport(document);
    return true;
}

AbstractReportSink *ReportGenerator::senderSink(const char *where)
{
    QObject *from = sender();
    if (!from) {
        qCritical() << (QByteArray("ReportGenerator::") + where + "(): sender() == 0").constData();
        return nullptr;
    }
    auto *sink = qobject_cast<AbstractReportSink *>(from);
    if (!sink)
        qCritical()
            << (QByteArray("ReportGenerator::") + where + "(): sender() is not an AbstractReportSink").constData();
    return sink;
}

void ReportGenerator::reportGenerationFailed(ReportGeneratorError::Error error)
{
    AbstractReportSink *sink = senderSink("reportGenerationFailed");
    if (!sink)
        return;
    emit generationFailed(error);
    // A sink that still works on the report (it keeps sending, or leaves
    // the printer) reports its end with generationFinished.
    if (!sink->isBusy())
        updateGeneratorDestructionState(sink);
}

void ReportGenerator::reportGenerationFinished()
{
    AbstractReportSink *sink = senderSink("reportGenerationFinished");
    if (sink)
        updateGeneratorDestructionState(sink);
}

// The set makes a repeated report of one sink count once, and m_finished keeps generationFinished
// from being emitted twice. With two sinks, the first report gives 1 of 2 and returns. Deletion is
// deferred because this runs inside a sink's signal, possibly still within the loop of generate().
void ReportGenerator::updateGeneratorDestructionState(AbstractReportSink *sink)
{
    if (m_finished || !sinks.contains(sink))
        return;
    finishedSinks.insert(sink);
    if (finishedSinks.size() < sinks.size())
        return;
    m_finished = true;
    emit generationFinished();
    deleteLater();
}
