// Reports: an HTML template is loaded into a rich-text document, named
// fields of it are filled with texts or a signature image, and the finished
// document is handed to one or more report sinks, which write it as a PDF
// file or send it as PostScript to a network printer.
//
// A template line "Name: placeholder" becomes "Name: Miller" with
// setDocumentField("Name", "Miller"); field names are regular expressions.
// Sinks are chosen by a text "<sink type>|<configuration>", for example
//   PdfReportSink|/tmp/report.pdf
//   PsPrinterReportSink|socket://192.168.1.20:9100
// so the set of outputs can come from settings.
//
// A generator lives until every sink has reported (finished or failed; a
// sink that fails and still sends is counted when it is done) and then
// deletes itself with its document and sinks, after generationFinished().
//
// Event-loop thread only (the printer socket's signals arrive there).
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTextDocument>

class QMetaObject;
class QTextCursor;

class ReportGeneratorError {
    Q_GADGET

public:
    enum Error {
        NoError = 0,
        // The printer connection was refused, the host was not found, or the
        // socket reported an unidentified error.
        HostUnreachable = 1,
        EmptyDocument = 4,
        Timeout = 6,
        NoPrinterAddress = 8,
        // The temporary PostScript file could not be made or opened.
        TempFileUnreadable = 9,
        TempFileNotRemoved = 10,
        // A transfer to the printer is still running.
        Busy = 11,
        SocketAccess = 12,
        SocketResource = 13,
        // The PDF file could not be written; an earlier file of that name
        // stays as it was.
        FileNotWritable = 14
    };
    Q_ENUM(Error)
};

// The report's document: image resources are loaded from the template's
// folder.
class ReportDocument : public QTextDocument {
    Q_OBJECT

public:
    explicit ReportDocument(QObject *parent = nullptr);

    // Stores the template folder, then sets the HTML.
    void setHtml(const QString &html, const QString &folder);
    QString folder() const { return m_folder; }

protected:
    // An image "<folder>/<url>"; every other resource the usual way.
    QVariant loadResource(int type, const QUrl &url) override;

private:
    QString m_folder;
};

class AbstractReportSink : public QObject {
    Q_OBJECT

public:
    explicit AbstractReportSink(QObject *parent = nullptr);

    // Starts the output of the document; the outcome arrives through the
    // signals (a sink may report before this returns).
    virtual void generateReport(QTextDocument *document) = 0;
    // Takes the sink's part of the configuration text.
    virtual void configure(const QString &configuration) = 0;
    // Whether the sink still works on a report, so that a failure it
    // reported is followed by its generationFinished().
    virtual bool isBusy() const { return false; }

    // Makes a sink type known to ReportGenerator::addReportSink by its class
    // name; the class needs an invokable constructor without arguments.
    // PdfReportSink and PsPrinterReportSink are known from the start.
    static bool registerSinkType(const QMetaObject *type);
    // A new sink of a registered type, or null.
    static AbstractReportSink *createSink(const QString &typeName);

signals:
    void generationFinished();
    void generationFailed(ReportGeneratorError::Error error);
};

class ReportGenerator : public QObject {
    Q_OBJECT

public:
    explicit ReportGenerator(QObject *parent = nullptr);
    ~ReportGenerator() override;

    // Reads the template (its bytes up to the first zero byte, UTF-8) into
    // the document, with the file's folder for its images. False, and the
    // document unchanged, when it cannot be read.
    bool loadTemplate(const QString &path);
    // Replaces the rest of the line after the first "<name>: " by the value.
    // A name that does not occur changes nothing.
    void setDocumentField(const QString &name, const QString &value);
    // Replaces the first occurrence of the name by the image (the document's
    // one image resource "sign").
    void setDocumentField(const QString &name, const QImage &image);
    // The rest of the line after the first "<name>: "; empty when the name
    // does not occur.
    QString documentField(const QString &name) const;

    // The generator becomes the sink's parent.
    void addReportSink(AbstractReportSink *sink);
    // "<type>|<configuration>": a sink of a registered type, configured;
    // an unknown type is logged and adds nothing.
    void addReportSink(const QString &spec);

    ReportDocument *reportDocument() const { return document; }
    const QList<AbstractReportSink *> &reportSinks() const { return sinks; }

signals:
    void generationFinished();
    void generationFailed(ReportGeneratorError::Error error);

public slots:
    // Hands the document to every sink in the order added; false (and a
    // warning) without sinks.
    bool generate();

private slots:
    void reportGenerationFinished();
    void reportGenerationFailed(ReportGeneratorError::Error error);

private:
    // The first match of the field, the cursor at its end; null when none.
    QTextCursor findField(const QString &pattern) const;
    // Counts a sink that is done, once; deletes the generator when all are.
    void updateGeneratorDestructionState(AbstractReportSink *sink);
    AbstractReportSink *senderSink(const char *where);

    ReportDocument *document;
    QList<AbstractReportSink *> sinks;
    QSet<AbstractReportSink *> finishedSinks;
    bool m_finished = false;
};
