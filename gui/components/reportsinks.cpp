/*
 * Writes a report document either to a PDF file or, as PostScript, to a network printer. The PDF
 * sink does its work in one call and reports before returning. The printer sink is a chain of
 * signals: generateReport just connects, the connection starts an external converter on a
 * temporary PDF, its end starts the transfer, and the last byte written closes the connection.
 * Closing is what leads to generationFinished, also after a failed conversion. One report runs at
 * a time, and isBusy tells whether the chain is still under way.
 */
#include "reportsinks.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScreen>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QUrl>

namespace {

const int RegisteredPdf = qRegisterMetaType<PdfReportSink>("PdfReportSink");
const int RegisteredPs = qRegisterMetaType<PsPrinterReportSink>("PsPrinterReportSink");

// One program name shared by all printer sinks; a change applies from the next conversion started.
QString &converterProgram()
{
    static QString program = QStringLiteral("gs");
    return program;
}

// The resolution of the screen, as a printer at screen resolution has it.
int screenResolution()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

// Prints the document as PDF onto an open device.
void printPdf(QTextDocument *document, QIODevice *device)
{
    QPdfWriter writer(device);
    // Without a screen 96 dots per inch are used. The writer is local, so the whole PDF has gone
    // to the device when this function returns.
    writer.setResolution(screenResolution());
    document->print(&writer);
}

} // namespace

// ---- PdfReportSink ----

PdfReportSink::PdfReportSink(QObject *parent) : AbstractReportSink(parent)
{
    Q_UNUSED(RegisteredPdf);
}

PdfReportSink::PdfReportSink() : PdfReportSink(nullptr) {}

// QObject cannot be copied, so the copy is a fresh sink without a parent that takes over the
// configuration alone.
PdfReportSink::PdfReportSink(const PdfReportSink &other) : PdfReportSink(nullptr)
{
    m_fileName = other.m_fileName;
}

void PdfReportSink::configure(const QString &configuration)
{
    m_fileName = configuration;
}

void PdfReportSink::generateReport(QTextDocument *document)
{
    // QSaveFile writes beside the target and puts the result in its place on commit. A null
    // document or a failed open leaves written false, and commit returns false if an earlier write
    // failed, so each of these ends in the one failure branch.
    QSaveFile file(m_fileName);
    bool written = false;
    if (document && file.open(QIODevice::WriteOnly)) {
        printPdf(document, &file);
        written = file.commit();
    }
    if (!written) {
        qWarning() << "PdfReportSink: could not write the report to" << m_fileName << ":" << file.errorString();
        emit generationFailed(ReportGeneratorError::FileNotWritable);
        return;
    }
    emit generationFinished();
}

// ---- PsPrinterReportSink ----

PsPrinterReportSink::PsPrinterReportSink(QObject *parent) : AbstractReportSink(parent), socket(new QTcpSocket(this))
{
    Q_UNUSED(RegisteredPs);
    connectSocket();
}

PsPrinterReportSink::PsPrinterReportSink() : PsPrinterReportSink(nullptr) {}

// Copies the address but no running work: the new sink has its own socket, converter and temporary
// files.
PsPrinterReportSink::PsPrinterReportSink(const PsPrinterReportSink &other) : PsPrinterReportSink(nullptr)
{
    host = other.host;
    port = other.port;
}

PsPrinterReportSink::~PsPrinterReportSink()
{
    // The converter (a child) is ended by its own destructor; the files go
    // with the private folder.
    if (m_converter)
        m_converter->disconnect(this);
}

void PsPrinterReportSink::setConverterProgram(const QString &program)
{
    converterProgram() = program;
}

void PsPrinterReportSink::connectSocket()
{
    connect(socket, &QTcpSocket::connected, this, &PsPrinterReportSink::printerConnected);
    connect(socket, &QTcpSocket::disconnected, this, &PsPrinterReportSink::printerDisconnected);
    connect(socket, &QTcpSocket::bytesWritten, this, &PsPrinterReportSink::bytesWrittenToPrinter);
    connect(socket, &QTcpSocket::errorOccurred, this, &PsPrinterReportSink::socketError);
}

void PsPrinterReportSink::configure(const QString &configuration)
{
    const QUrl url(configuration);
    host = url.host();
    // No port (-1) gives 65535.
    port = static_cast<quint16>(url.port());
}

bool PsPrinterReportSink::isBusy() const
{
    // The socket state covers the time from connecting to closing, the converter the time of
    // conversion. ReportGenerator reads this during a failure signal to decide whether to count
    // the sink now or wait for generationFinished.
    return sending || m_converter || socket->state() != QAbstractSocket::UnconnectedState;
}

void PsPrinterReportSink::fail(ReportGeneratorError::Error error)
{
    lastError = error;
    emit generationFailed(error);
}

void PsPrinterReportSink::generateReport(QTextDocument *report)
{
    // Each check reports and returns before the stored document is touched. Afterwards only the
    // connection is started; the document is printed in printerConnected, so it has to live until
    // then.
    if (host.isEmpty() || port == 0) {
        fail(ReportGeneratorError::NoPrinterAddress);
        return;
    }
    if (!report || report->toPlainText().isEmpty()) {
        fail(ReportGeneratorError::EmptyDocument);
        return;
    }
    // The report under way keeps its document.
    if (isBusy()) {
        fail(ReportGeneratorError::Busy);
        return;
    }
    document = report;
    socket->connectToHost(host, port, QIODevice::ReadWrite);
}

void PsPrinterReportSink::printerConnected()
{
    // A folder of this report alone: nobody else can read the report or
    // put a file in its place.
    m_tempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/report-XXXXXX"));
    QTemporaryFile pdf(m_tempDir->isValid() ? m_tempDir->filePath(QStringLiteral("report-XXXXXX.pdf")) : QString());
    QTemporaryFile ps(m_tempDir->isValid() ? m_tempDir->filePath(QStringLiteral("report-XXXXXX.ps")) : QString());
    // An empty name is passed above when the folder is invalid, and this test then stops before
    // either file is opened.
    if (!m_tempDir->isValid() || !document || !pdf.open() || !ps.open()) {
        qWarning() << "PsPrinterReportSink: no temporary file for the report:" << m_tempDir->errorString();
        conversionFailed();
        return;
    }
    printPdf(document, &pdf);
    pdf.close();
    ps.close();
    // The converter runs on after this function returns, so the files must outlive their local
    // objects; from here removeTemporaryFiles deletes them by path. The PostScript file is still
    // empty and is filled by the converter.
    pdf.setAutoRemove(false);
    ps.setAutoRemove(false);
    m_pdfPath = pdf.fileName();
    m_psPath = ps.fileName();

    m_converter = new QProcess(this);
    m_converter->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_converter->setStandardOutputFile(QProcess::nullDevice());
    m_converter->setStandardInputFile(QProcess::nullDevice());
    // Connected before start, so that a failure reported during start is not lost.
    connect(m_converter, &QProcess::finished, this, &PsPrinterReportSink::conversionFinished);
    connect(m_converter, &QProcess::errorOccurred, this, &PsPrinterReportSink::conversionError);
    // Each argument as one argument; no shell.
    m_converter->start(converterProgram(), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                            QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=ps2write"),
                                            QStringLiteral("-sOutputFile=") + m_psPath, m_pdfPath});
}

// A program that cannot be started sends no finished signal, so the cleanup is done here. A crash
// sends both signals and is left to conversionFinished, which keeps it from being handled twice.
void PsPrinterReportSink::conversionError(QProcess::ProcessError error)
{
    // A program that ran reports its end through finished.
    if (error != QProcess::FailedToStart)
        return;
    qWarning() << "PsPrinterReportSink: could not start" << converterProgram() << "to make the PostScript file";
    m_converter->deleteLater();
    m_converter = nullptr;
    conversionFailed();
}

void PsPrinterReportSink::conversionFinished(int exitCode, QProcess::ExitStatus status)
{
    // The converter is let go first, so that printerDisconnected, which a later disconnectFromHost
    // can reach, finds no process to kill. It is deleted later because this slot runs inside its
    // own signal.
    m_converter->deleteLater();
    m_converter = nullptr;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        // The printer went away meanwhile; that has been reported.
        removeTemporaryFiles();
        return;
    }
    QFile file(m_psPath);
    if (status != QProcess::NormalExit || exitCode != 0 || !file.open(QIODevice::ReadOnly)) {
        qWarning() << "PsPrinterReportSink: PostScript conversion failed, exit code" << exitCode;
        conversionFailed();
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    // Empty output has to count as a failure: with no bytes to write, bytesWritten would not come
    // and nothing here would close the connection.
    if (data.isEmpty()) {
        conversionFailed();
        return;
    }
    // The data is in memory, so the files can go before the transfer. The counters are set before
    // write, since bytesWrittenToPrinter compares them.
    removeTemporaryFiles();
    bytesSent = 0;
    sending = true;
    bytesToSend = static_cast<quint32>(data.size());
    socket->write(data);
}

void PsPrinterReportSink::conversionFailed()
{
    // The failure is emitted while the socket is still connected, so isBusy holds and the
    // generator waits. Disconnecting first could emit generationFinished ahead of the failure.
    fail(ReportGeneratorError::TempFileUnreadable);
    removeTemporaryFiles();
    socket->disconnectFromHost();
}

// Can be called again without harm, as the paths and the folder are cleared. A file that no longer
// exists is no error, and several failed removals are reported as one.
void PsPrinterReportSink::removeTemporaryFiles()
{
    bool removed = true;
    for (const QString &path : {m_pdfPath, m_psPath}) {
        if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
            removed = false;
    }
    m_pdfPath.clear();
    m_psPath.clear();
    if (m_tempDir && !m_tempDir->remove())
        removed = false;
    m_tempDir.reset();
    if (!removed)
        fail(ReportGeneratorError::TempFileNotRemoved);
}

void PsPrinterReportSink::bytesWrittenToPrinter(qint64 bytes)
{
    // The data may leave in pieces: 10000 bytes written as 4096, 4096 and 1808 reach the total
    // with the third, and only then is the connection closed.
    bytesSent += static_cast<quint32>(bytes);
    if (sending && bytesSent == bytesToSend)
        socket->disconnectFromHost();
}

void PsPrinterReportSink::printerDisconnected()
{
    bytesSent = 0;
    sending = false;
    bytesToSend = 0;
    // A converter still present means the printer left during conversion. Its signals are cut
    // first, so killing it does not run conversionFinished; the wait of up to one second lets it
    // release the files before they are removed.
    if (m_converter) {
        m_converter->disconnect(this);
        m_converter->kill();
        m_converter->waitForFinished(1000);
        m_converter->deleteLater();
        m_converter = nullptr;
        removeTemporaryFiles();
    }
    // Emitted last, with the state already reset, because a receiver may act on the sink at once.
    emit generationFinished();
}

void PsPrinterReportSink::socketError(QAbstractSocket::SocketError error)
{
    // The failure is passed on through fail. If the socket is already unconnected the generator
    // counts the sink right then; otherwise the count follows with printerDisconnected.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::UnknownSocketError:
        lastError = ReportGeneratorError::HostUnreachable;
        break;
    case QAbstractSocket::SocketAccessError:
        lastError = ReportGeneratorError::SocketAccess;
        break;
    case QAbstractSocket::SocketResourceError:
        lastError = ReportGeneratorError::SocketResource;
        break;
    case QAbstractSocket::SocketTimeoutError:
        lastError = ReportGeneratorError::Timeout;
        break;
    default:
        break;
    }
    fail(lastError);
}
