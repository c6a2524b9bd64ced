// Reports: a template filled with fields, written as a PDF file (its text
// read back with pdftotext) and sent as PostScript to a printer that is a
// listener on the loopback address (the received PostScript read back with
// Ghostscript).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QImage>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextFragment>

#include <gtest/gtest.h>

#include "messagecapture.h"
#include "reportgenerator.h"
#include "reportsinks.h"
#include "waitfor.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// A program's standard output; empty when it cannot run.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    // A program that cannot start, runs longer than 20 seconds or exits with a code other than 0
    // gives an empty string, so a caller's check for some text then fails.
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// "-" sends the text to standard output, where run() collects it, and -layout keeps text of one
// line together.
QString pdfText(const QString &path)
{
    return run(str("pdftotext"), {str("-layout"), path, str("-")});
}

// The first page of a PDF or PostScript file drawn by Ghostscript in grey.
QImage page(const QString &path)
{
    // The picture is named after its input, so the drawings of received.ps and report.pdf do not
    // overwrite each other.
    const QString png = path + str(".png");
    run(str("gs"), {str("-q"), str("-dSAFER"), str("-dBATCH"), str("-dNOPAUSE"), str("-sDEVICE=pnggray"), str("-r60"),
                    str("-dTextAlphaBits=4"), str("-dGraphicsAlphaBits=4"), str("-dFirstPage=1"), str("-dLastPage=1"),
                    str("-sOutputFile=") + png, path});
    // One byte per pixel, as compare() reads the lines. If Ghostscript wrote no file, the image is
    // null and stays null through the conversion.
    return QImage(png).convertToFormat(QImage::Format_Grayscale8);
}

// Two drawings of a page compared in blocks of 4 x 4 pixels, so that the
// fonts' small differences of hinting do not count: the blocks with ink in
// either page, and those whose mean greys differ clearly.
struct PageComparison {
    int inkBlocks = 0;
    int differingBlocks = 0;
};

// Both images must be of the same size and in Grayscale8, since the bounds come from the first
// alone. Incomplete blocks at the right and bottom edges are left out.
PageComparison compare(const QImage &a, const QImage &b)
{
    PageComparison c;
    for (int by = 0; by + 4 <= a.height(); by += 4) {
        for (int bx = 0; bx + 4 <= a.width(); bx += 4) {
            int sa = 0;
            int sb = 0;
            for (int y = by; y < by + 4; ++y) {
                for (int x = bx; x < bx + 4; ++x) {
                    sa += a.constScanLine(y)[x];
                    sb += b.constScanLine(y)[x];
                }
            }
            // White has the sum 16 * 255 = 4080. A block has ink when the darker page's mean is
            // below 224, and differs when the means are more than 48 apart. Means of 255 and 200
            // give sums 4080 and 3200: ink, and a difference of 880 above the limit of 768. With
            // 255 and 215 the difference is 640, so only ink is counted. A differing block is
            // always an ink block too.
            c.inkBlocks += std::min(sa, sb) < 16 * 224;
            c.differingBlocks += std::abs(sa - sb) > 16 * 48;
        }
    }
    return c;
}

// Looks the program up in the PATH, so that a test can be skipped where the tool is not installed.
bool have(const char *program)
{
    return !QStandardPaths::findExecutable(str(program)).isEmpty();
}

// A network printer on the loopback address: keeps what each connection
// sent until it closed.
class Printer : public QObject {
public:
    Printer()
    {
        // Port 0 lets the system choose a free port, which url() then reads from the server.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Takes every waiting connection, as several may be pending when the lambda runs. All
            // this needs the event loop of the test's thread.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { received += s->readAll(); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    // Fetches what is still buffered before the connection is counted as closed.
                    // So once closed has reached 1, received holds all that this connection sent.
                    received += s->readAll();
                    ++closed;
                    // The socket is still emitting its signal here, so it may not be deleted
                    // directly.
                    s->deleteLater();
                });
            }
        });
    }
    QString url() const { return str("socket://127.0.0.1:") + QString::number(server.serverPort()); }

    QTcpServer server;
    QByteArray received;
    int connections = 0;
    int closed = 0;
};

// What a generator reported.
struct Outcome {
    // A counter and not a flag, so that a report finishing twice is noticed.
    int finished = 0;
    std::vector<ReportGeneratorError::Error> failed;
};

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The converter is set for the whole class of sinks, so a test that replaced it would
    // otherwise spoil the following ones.
    void TearDown() override { PsPrinterReportSink::setConverterProgram(str("gs")); }

    QString path(const char *name) const { return dir.filePath(str(name)); }
    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this function;
    // the calling test goes on, marked as failed.
    void write(const char *name, const QByteArray &bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // A new generator with the test's template, whose reports go to outcome.
    QPointer<ReportGenerator> makeGenerator(Outcome &outcome)
    {
        // A field is a label with a colon and the text after it. City and Street share a
        // paragraph, parted by a line break, and Signature has no colon because an image takes its
        // place.
        write("report.html", "<html><body><h1>Examination report</h1>"
                             "<p>Name: placeholder</p>"
                             "<p>City: Berlin<br>Street: Main road</p>"
                             "<p>Signature</p></body></html>");
        // Has no parent: after a report the generator deletes itself, and the QPointer then turns
        // null. A test that never generates must delete it. The outcome is captured by reference
        // and has to outlive the generator.
        auto *g = new ReportGenerator;
        EXPECT_TRUE(g->loadTemplate(path("report.html")));
        QObject::connect(g, &ReportGenerator::generationFinished, &context, [&outcome] { ++outcome.finished; });
        QObject::connect(g, &ReportGenerator::generationFailed, &context,
                         [&outcome](ReportGeneratorError::Error e) { outcome.failed.push_back(e); });
        return g;
    }
    // Runs the event loop until the generator has deleted itself.
    static bool gone(const QPointer<ReportGenerator> &g, int ms = 20000)
    {
        return waitFor(
            [&] {
                // processEvents() does not carry out a deleteLater(), so the deferred deletions
                // are sent by hand at each look, for all objects.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return g.isNull();
            },
            ms);
    }

    QTemporaryDir dir;
    QObject context;
    // Captures from the fixture's construction on, so messages from setting up the generator are
    // included.
    MessageCapture log;
};

TEST_F(ReportTest, SinksComeFromTheirDescriptionText)
{
    ReportGenerator g;
    // With no sink there is nothing to wait for: generate() returns false at once.
    EXPECT_FALSE(g.generate());
    EXPECT_EQ(log.containing(str("W ReportGenerator::generate(): No report sinks.")).size(), 1);

    // The text before the bar names the sink's class, the text after it is the file or the
    // printer. The bar may be missing, which leaves the printer without an address.
    g.addReportSink(str("PdfReportSink|/reports/out.pdf"));
    g.addReportSink(str("PsPrinterReportSink|socket://127.0.0.1"));
    g.addReportSink(str("PsPrinterReportSink"));
    // Being a type known to Qt is not enough: QString and QObject are refused like an invented
    // name. None of the four adds a sink, so the list below has three.
    for (const char *unknown : {"NoSuchSink|x", "QString|x", "QObject|x", ""})
        g.addReportSink(str(unknown));
    EXPECT_EQ(
        log.containing(str("C [ReportGenerator::addReportSink()]: Report sink type not registered to Qt.")).size(), 4);

    ASSERT_EQ(g.reportSinks().size(), 3);
    auto *pdf = qobject_cast<PdfReportSink *>(g.reportSinks().at(0));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->fileName(), str("/reports/out.pdf"));
    // The sinks are children of the generator and are destroyed with it.
    EXPECT_EQ(pdf->parent(), &g);
    auto *ps = qobject_cast<PsPrinterReportSink *>(g.reportSinks().at(1));
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->printerHost(), str("127.0.0.1"));
    // QUrl answers -1 for a missing port, and -1 as an unsigned 16-bit number is 65535.
    EXPECT_EQ(ps->printerPort(), 65535) << "no port in the URL";
    auto *none = qobject_cast<PsPrinterReportSink *>(g.reportSinks().at(2));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->printerHost().isEmpty());

    // Copies take the configuration, without parent.
    const PdfReportSink pdfCopy(*pdf);
    EXPECT_EQ(pdfCopy.fileName(), pdf->fileName());
    EXPECT_EQ(pdfCopy.parent(), nullptr);
    const PsPrinterReportSink psCopy(*ps);
    EXPECT_EQ(psCopy.printerPort(), 65535);
    EXPECT_FALSE(psCopy.isBusy());
}

TEST_F(ReportTest, FieldsOfTheTemplate)
{
    Outcome outcome;
    QPointer<ReportGenerator> g = makeGenerator(outcome);
    g->setDocumentField(str("Name"), str("Miller"));
    // Only the rest of the line after "City:" may be replaced, although Street stands in the same
    // paragraph.
    g->setDocumentField(str("City"), str("Paris"));
    EXPECT_EQ(g->documentField(str("Name")), str("Miller"));
    EXPECT_EQ(g->documentField(str("City")), str("Paris"));
    EXPECT_EQ(g->documentField(str("Street")), str("Main road")) << "the next line of the paragraph stays";

    const QString before = g->reportDocument()->toPlainText();
    // An unknown field is ignored, not appended, so the document's text must stay exactly the
    // same.
    g->setDocumentField(str("Missing"), str("x"));
    g->setDocumentField(str("name"), str("case matters"));
    EXPECT_EQ(g->reportDocument()->toPlainText(), before);
    EXPECT_EQ(g->documentField(str("Missing")), QString());
    EXPECT_TRUE(before.contains(str("Name: Miller")));

    // A template that cannot be read leaves the document as it was; a zero
    // byte ends the template.
    EXPECT_FALSE(g->loadTemplate(path("missing.html")));
    EXPECT_EQ(g->reportDocument()->toPlainText(), before);
    // Without the length QByteArray would stop at the zero byte. 14 bytes before it, the zero
    // itself, 16 after it and the literal's closing zero make 32.
    write("zero.html", QByteArray("<p>Tail: x</p>\0<p>Hidden: y</p>", 32));
    ASSERT_TRUE(g->loadTemplate(path("zero.html")));
    EXPECT_EQ(g->documentField(str("Tail")), str("x"));
    EXPECT_FALSE(g->reportDocument()->toPlainText().contains(str("Hidden")));
    // No report was generated, so the generator has not deleted itself.
    delete g;
}

TEST_F(ReportTest, ImagesFromTheTemplateFolderAndTheSignature)
{
    QImage logo(8, 4, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(path("logo.png")));
    write("images.html", "<p><img src=\"logo.png\"></p><p>Signature</p><p>Done: yes</p>");
    ReportGenerator g;
    ASSERT_TRUE(g.loadTemplate(path("images.html")));
    ReportDocument *doc = g.reportDocument();
    EXPECT_EQ(doc->folder(), dir.path());
    // The template names the image without a folder. The size of 8 x 4 shows that the file beside
    // the template was found and loaded.
    EXPECT_EQ(doc->resource(QTextDocument::ImageResource, QUrl(str("logo.png"))).value<QImage>().size(), QSize(8, 4));

    QImage sign(20, 10, QImage::Format_RGB32);
    sign.fill(Qt::black);
    // The image form of setDocumentField() replaces the word itself and stores the picture as the
    // resource "sign", to which the document's image format refers by name.
    g.setDocumentField(str("Signature"), sign);
    EXPECT_FALSE(doc->toPlainText().contains(str("Signature")));
    EXPECT_EQ(doc->resource(QTextDocument::ImageResource, QUrl(str("sign"))).value<QImage>().size(), QSize(20, 10));
    int signImages = 0;
    // Images are part of the text in a QTextDocument, so they are found by walking the fragments
    // of each block and looking at their formats.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat() && f.toImageFormat().name() == str("sign"))
                ++signImages;
        }
    }
    EXPECT_EQ(signImages, 1);

    // One image per document: a second one replaces the resource.
    g.setDocumentField(str("Done"), QImage(30, 10, QImage::Format_RGB32));
    EXPECT_EQ(doc->resource(QTextDocument::ImageResource, QUrl(str("sign"))).value<QImage>().size(), QSize(30, 10));
}

TEST_F(ReportTest, APdfFile)
{
    if (!have("pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    Outcome outcome;
    QPointer<ReportGenerator> g = makeGenerator(outcome);
    g->setDocumentField(str("Name"), str("Miller"));
    g->addReportSink(str("PdfReportSink|") + path("report.pdf"));
    // True means only that the report was started. The result comes through the signals, and once
    // gone() holds, the generator may no longer be used.
    ASSERT_TRUE(g->generate());
    ASSERT_TRUE(gone(g));
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_TRUE(outcome.failed.empty());

    const QString text = pdfText(path("report.pdf"));
    EXPECT_TRUE(text.contains(str("Examination report"))) << text.toStdString();
    EXPECT_TRUE(text.contains(str("Name: Miller"))) << text.toStdString();
    EXPECT_TRUE(text.contains(str("Street: Main road"))) << text.toStdString();
    EXPECT_FALSE(text.contains(str("placeholder")));
}

TEST_F(ReportTest, APdfFileThatCannotBeWrittenIsReported)
{
    Outcome outcome;
    QPointer<ReportGenerator> g = makeGenerator(outcome);
    g->addReportSink(str("PdfReportSink|") + path("no/such/folder/report.pdf"));
    // A file that cannot be written does not make generate() return false: the error is signalled,
    // and generationFinished still follows once. Finished therefore does not mean successful.
    ASSERT_TRUE(g->generate());
    ASSERT_TRUE(gone(g));
    EXPECT_EQ(outcome.failed, std::vector<ReportGeneratorError::Error>{ReportGeneratorError::FileNotWritable});
    EXPECT_EQ(outcome.finished, 1);
}

TEST_F(ReportTest, PostScriptToAPrinterOnLoopback)
{
    if (!have("gs"))
        GTEST_SKIP() << "gs (ghostscript) is not installed";
    // The report's temporary files go below a folder of the test's own.
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // QDir::tempPath() reads TMPDIR on Unix, so files left over can be found in the empty folder
    // at the end.
    qputenv("TMPDIR", shared.path().toUtf8());

    // The same report as a PDF file, whose text is read back, and to the
    // printer, whose page must look the same.
    Printer printer;
    Outcome outcome;
    QPointer<ReportGenerator> g = makeGenerator(outcome);
    g->setDocumentField(str("Name"), str("Miller"));
    g->addReportSink(str("PdfReportSink|") + path("report.pdf"));
    g->addReportSink(str("PsPrinterReportSink|") + printer.url());
    ASSERT_TRUE(g->generate());
    // The result is kept and not asserted here, so that a timeout does not leave the test before
    // TMPDIR is put back. The printer may see the connection close later than the generator is
    // gone, hence the second wait.
    const bool ended = gone(g) && waitFor([&] { return printer.closed == 1; });
    if (savedTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
    ASSERT_TRUE(ended);

    EXPECT_EQ(outcome.finished, 1);
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_EQ(printer.connections, 1);
    ASSERT_TRUE(printer.received.startsWith("%!PS-Adobe")) << printer.received.left(40).toStdString();
    write("received.ps", printer.received);
    if (have("pdftotext")) {
        EXPECT_TRUE(pdfText(path("report.pdf")).contains(str("Name: Miller")));
    }
    const QImage printed = page(path("received.ps"));
    const QImage pdf = page(path("report.pdf"));
    ASSERT_FALSE(printed.isNull());
    // compare() relies on equal sizes.
    ASSERT_EQ(printed.size(), pdf.size());
    const PageComparison c = compare(printed, pdf);
    EXPECT_GT(c.inkBlocks, 100) << "the page has text";
    // Fewer than a tenth of the ink blocks may differ: with 2000 ink blocks, 199 pass and 200
    // fail. The minimum of 100 above keeps nearly blank pages from passing.
    EXPECT_LT(c.differingBlocks * 10, c.inkBlocks) << c.differingBlocks << " of " << c.inkBlocks << " blocks differ";
    EXPECT_TRUE(QDir(shared.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "temporary files left";
}

TEST_F(ReportTest, PostScriptSinkRefusals)
{
    // A port where nobody listens.
    quint16 closedPort = 0;
    {
        // The server closes at the end of the block, which leaves a port number that was just free
        // and has no listener.
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        closedPort = s.serverPort();
    }
    Printer printer;
    struct Case {
        const char *name;
        QString url;
        bool emptyDocument;
        ReportGeneratorError::Error error;
    } cases[] = {
        {"no host", str("socket://:9100"), false, ReportGeneratorError::NoPrinterAddress},
        {"port 0", str("socket://127.0.0.1:0"), false, ReportGeneratorError::NoPrinterAddress},
        {"no text", printer.url(), true, ReportGeneratorError::EmptyDocument},
        {"refused", str("socket://127.0.0.1:") + QString::number(closedPort), false,
         ReportGeneratorError::HostUnreachable},
    };
    // Each case takes a new generator, since the one before has deleted itself. The errors come
    // through the signal while generate() returns true, and each report finishes once.
    for (const Case &c : cases) {
        Outcome outcome;
        QPointer<ReportGenerator> g = makeGenerator(outcome);
        if (c.emptyDocument)
            g->reportDocument()->clear();
        g->addReportSink(str("PsPrinterReportSink|") + c.url);
        ASSERT_TRUE(g->generate()) << c.name;
        ASSERT_TRUE(gone(g)) << c.name;
        EXPECT_EQ(outcome.failed, std::vector<ReportGeneratorError::Error>{c.error}) << c.name;
        EXPECT_EQ(outcome.finished, 1) << c.name;
    }
    // Only the "no text" case names this printer, so 0 means that an empty document is refused
    // before a connection is opened.
    EXPECT_EQ(printer.connections, 0);
}

TEST_F(ReportTest, ASecondReportWhileOneIsUnderWayIsRefused)
{
    if (!have("gs"))
        GTEST_SKIP() << "gs (ghostscript) is not installed";
    Printer printer;
    Outcome outcome;
    QPointer<ReportGenerator> g = makeGenerator(outcome);
    g->setDocumentField(str("Name"), str("Miller"));
    g->addReportSink(str("PsPrinterReportSink|") + printer.url());
    ASSERT_TRUE(g->generate());
    // The refused call returns true as well; Busy is signalled before it returns, as no event loop
    // runs before the check.
    ASSERT_TRUE(g->generate());
    EXPECT_EQ(outcome.failed, std::vector<ReportGeneratorError::Error>{ReportGeneratorError::Busy});
    EXPECT_EQ(outcome.finished, 0) << "the sink still sends";

    ASSERT_TRUE(gone(g));
    ASSERT_TRUE(waitFor([&] { return printer.closed == 1; }));
    EXPECT_EQ(outcome.finished, 1);
    // One connection and a complete PostScript text show that the refused call neither sent
    // anything nor disturbed the running report.
    EXPECT_EQ(printer.connections, 1);
    EXPECT_TRUE(printer.received.startsWith("%!PS-Adobe"));
    EXPECT_TRUE(printer.received.trimmed().endsWith("%%EOF"));
}

TEST_F(ReportTest, TheGeneratorWaitsForASinkThatFailedAndStillLeavesThePrinter)
{
    // Without the converter the PostScript sink reports that it has no file,
    // leaves the printer and then finishes: two notifications of one sink.
    PsPrinterReportSink::setConverterProgram(path("no-such-gs"));
    Printer printer;
    Outcome outcome;
    QPointer<ReportGenerator> g = makeGenerator(outcome);
    g->addReportSink(str("PdfReportSink|") + path("report.pdf"));
    g->addReportSink(str("PsPrinterReportSink|") + printer.url());
    auto *ps = qobject_cast<PsPrinterReportSink *>(g->reportSinks().at(1));
    ASSERT_TRUE(ps);
    // Starts as true, so the check below also fails if the signal never comes.
    bool sinkBusyAtFinish = true;
    // The sink belongs to the generator, so it is read inside the signal, while both still exist.
    QObject::connect(g, &ReportGenerator::generationFinished, &context, [&] { sinkBusyAtFinish = ps->isBusy(); });

    ASSERT_TRUE(g->generate());
    ASSERT_TRUE(gone(g));
    EXPECT_EQ(outcome.finished, 1);
    // Counting notifications instead of idle sinks would go wrong here: one from the PDF sink and
    // the failure of the other make two, the number of sinks, while the second is still leaving
    // the printer.
    EXPECT_FALSE(sinkBusyAtFinish);
    EXPECT_EQ(outcome.failed, std::vector<ReportGeneratorError::Error>{ReportGeneratorError::TempFileUnreadable});
    ASSERT_TRUE(waitFor([&] { return printer.closed == 1; }));
    // The connection was opened and closed without a byte sent, and the PDF sink's file was
    // written despite the other's failure.
    EXPECT_TRUE(printer.received.isEmpty());
    EXPECT_TRUE(QFile::exists(path("report.pdf")));
}

} // namespace
