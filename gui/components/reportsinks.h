// The report sinks: a PDF file, and PostScript sent to a network printer
// over TCP (a raw printer port such as 9100).
//
// The PostScript sink prints the document as PDF into a private temporary
// folder (made for the report alone, readable by this user only, with a
// random name) and converts it with Ghostscript's ps2write. The sink goes
// idle -> connecting -> converting -> sending -> disconnecting -> idle and
// refuses a new report (Busy) while it is not idle.
#pragma once

#include <memory>

#include <QAbstractSocket>
#include <QProcess>
#include <QString>

#include "reportgenerator.h"

class QTcpSocket;
class QTemporaryDir;

class PdfReportSink : public AbstractReportSink {
    Q_OBJECT

public:
    Q_INVOKABLE explicit PdfReportSink(QObject *parent);
    Q_INVOKABLE PdfReportSink();
    // Takes the file name; no parent.
    PdfReportSink(const PdfReportSink &other);

    // The output file name.
    void configure(const QString &configuration) override;
    // Writes the PDF whole (temporary file, then rename) at screen
    // resolution, then finished; FileNotWritable when it cannot be written.
    void generateReport(QTextDocument *document) override;

    QString fileName() const { return m_fileName; }

private:
    QString m_fileName;
};

class PsPrinterReportSink : public AbstractReportSink {
    Q_OBJECT

public:
    Q_INVOKABLE explicit PsPrinterReportSink(QObject *parent);
    Q_INVOKABLE PsPrinterReportSink();
    // Takes host and port; a socket of its own, no parent, idle.
    PsPrinterReportSink(const PsPrinterReportSink &other);
    ~PsPrinterReportSink() override;

    // A URL with the printer's host and port ("socket://host:9100"); one
    // without a port gives 65535.
    void configure(const QString &configuration) override;
    // NoPrinterAddress without host or port, EmptyDocument for a document
    // without text, Busy while a report is under way; otherwise connects.
    void generateReport(QTextDocument *document) override;
    bool isBusy() const override;

    QString printerHost() const { return host; }
    quint16 printerPort() const { return port; }
    ReportGeneratorError::Error lastReportedError() const { return lastError; }

    // The Ghostscript program that converts PDF to PostScript (default "gs").
    static void setConverterProgram(const QString &program);

private slots:
    void bytesWrittenToPrinter(qint64 bytes);
    void socketError(QAbstractSocket::SocketError error);
    void printerConnected();
    void printerDisconnected();
    void conversionFinished(int exitCode, QProcess::ExitStatus status);
    void conversionError(QProcess::ProcessError error);

private:
    void connectSocket();
    void fail(ReportGeneratorError::Error error);
    // The conversion could not give a file: report, leave the printer.
    void conversionFailed();
    void removeTemporaryFiles();

    QTcpSocket *socket;
    QString host;
    quint16 port = 0;
    bool sending = false;
    quint32 bytesToSend = 0;
    quint32 bytesSent = 0;
    ReportGeneratorError::Error lastError = ReportGeneratorError::NoError;
    QTextDocument *document = nullptr;

    // The report's private folder and its two files while converting.
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_pdfPath;
    QString m_psPath;
    QProcess *m_converter = nullptr;
};
