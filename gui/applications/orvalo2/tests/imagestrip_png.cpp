// The image strip as a user sees it, at one screen type per program
// (FRAME_SCREEN_TYPE): three image sets on the card of the real Pemo
// controller, browsed through the card image cache, the thumbnails fetched
// into the user interface's own folder, grabbed into PNGs (test_output) and
// probed; paging with the held arrow, the info page, a delete on the
// scanner. Then the edge cases as tables against the small test
// controller: lists of one, deletes (also refused ones), the bar's colour
// by the limits, mode ids and dates.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "cardcontroller.h"
#include "grayscalebar.h"
#include "icontextbutton.h"
#include "imagedataselector.h"
#include "peercommand.h"
#include "scannerimagecache.h"
#include "scannermodemanager.h"
#include "screentest.h"
#include "stripfixture.h"

namespace {

const auto *environment = ::testing::AddGlobalTestEnvironment(
    new StripFixture::Environment(FRAME_SCREEN_TYPE, FRAME_SCREEN_NAME));

ScreenGeometryManager &geo()
{
    return *ScreenGeometryManager::getInstance();
}

class StripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(StripFixture::Environment::instance(), nullptr);
        ScannerImageCache::getInstance()->invalidateAll();
        // The image processor's central area: the content area up to the
        // top of the info area.
        host.resize(geo()(AREA_CONTENT).united(geo()(AREA_INFO)).size());
    }

    ImageDataSelector *makeStrip(QList<ImageData> &list)
    {
        auto *strip = new ImageDataSelector(&host, list);
        strip->resize(host.size());
        host.show();
        settle();
        return strip;
    }
    static QAbstractButton *arrow(ImageDataSelector *strip, const char *name)
    {
        return strip->findChild<QAbstractButton *>(str(name));
    }
    static QString counter(ImageDataSelector *strip) { return strip->findChild<QLabel *>(str("Counter"))->text(); }
    // The value labels in the order of their creation: identity, last and
    // first name, date, time, minimum, maximum, average, mode.
    static QStringList values(ImageDataSelector *strip)
    {
        QStringList texts;
        for (QLabel *l : strip->findChildren<QLabel *>(str("Value")))
            texts.append(l->text());
        return texts;
    }
    static QString save(QWidget *w, const char *what)
    {
        const QString folder = str(GUI_TEST_OUTPUT);
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString path = folder + str("/imagestrip_") + str(FRAME_SCREEN_NAME) + str(what) + str(".png");
        EXPECT_TRUE(w->grab().save(path, "PNG"));
        return path;
    }

    QWidget host;
};

TEST_F(StripTest, CardImagesWithThumbnailsPagingInfoPageAndDelete)
{
    CardController card;
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(
            card.putImage(n, StripFixture::imageRecord(QStringLiteral("P-%1").arg(n), QStringLiteral("Meier %1").arg(n),
                                                       n == 2 ? 30000 : 60000)));
    ASSERT_TRUE(card.start(3));
    ASSERT_TRUE(ScannerModeManager::getInstance()->load());
    ScannerImageCache *cache = ScannerImageCache::getInstance();
    ASSERT_TRUE(cache->testIfChanged());
    cache->refresh();
    QList<ImageData> list = cache->getImageList();
    ASSERT_EQ(list.size(), 3);
    std::sort(list.begin(), list.end(), [](const ImageData &a, const ImageData &b) {
        return a.patientId.getRecord().value < b.patientId.getRecord().value;
    });

    ImageDataSelector *strip = makeStrip(list);
    EXPECT_EQ(counter(strip), str("1/3"));
    EXPECT_FALSE(arrow(strip, "ArrowLeft")->isEnabled());
    EXPECT_TRUE(arrow(strip, "ArrowRight")->isEnabled());
    const QStringList shown = values(strip);
    ASSERT_EQ(shown.size(), 9);
    EXPECT_EQ(shown.mid(0, 3), QStringList({str("P-1"), str("Meier 1"), str("Anna")}));
    EXPECT_FALSE(shown[3].isEmpty());
    EXPECT_FALSE(shown[4].isEmpty());
    EXPECT_EQ(shown.mid(5, 3), QStringList({str("10"), str("60000"), str("3000")}));
    EXPECT_FALSE(shown[8].startsWith(str("Unknown"))) << shown[8].toStdString() << ": the Pemo mode 0x31";
    // The thumbnail came through the file transfer into the user
    // interface's own folder.
    const QString uiRoot = StripFixture::Environment::instance()->uiRoot.path();
    EXPECT_TRUE(QFile::exists(uiRoot + CardController::cardFile(1, "_thumb.png")));

    // Frame, thumbnail and labels at their scaled places.
    auto *frame = strip->findChild<QWidget *>(str("ImageFrame"));
    auto *button = strip->findChild<QAbstractButton *>(str("ButtonProcessing"));
    ASSERT_TRUE(frame && button);
    EXPECT_EQ(frame->size(), geo()(QSize(374, 181), false));
    EXPECT_EQ(button->geometry(), geo()(QRect(177, 11, 186, 159), false));
    const QList<QLabel *> valueLabels = strip->findChildren<QLabel *>(str("Value"));
    const QRect identityPlace = geo()(QRect(12, 38, 160, 0), false);
    EXPECT_EQ(valueLabels[0]->x(), identityPlace.x());
    EXPECT_EQ(valueLabels[0]->width(), identityPlace.width());
    // The place's y is the text's line: the label stands on it by its own
    // height, less the descent.
    EXPECT_EQ(valueLabels[0]->geometry().bottom() + 1,
              identityPlace.y() + QFontMetrics(valueLabels[0]->font()).descent());
    for (QLabel *l : valueLabels)
        EXPECT_LE(l->geometry().right(), frame->width()) << l->text().toStdString();
    // Every caption and value lies inside the frame, the first caption too.
    for (QLabel *l : frame->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        EXPECT_GE(l->y(), 0) << l->text().toStdString();
    const QImage image = QImage(save(strip, ""));
    const QRect thumbBox(button->mapTo(strip, QPoint(0, 0)), button->size());
    EXPECT_TRUE(QRect(QPoint(0, 0), strip->size()).contains(thumbBox));
    // The thumbnail's colour fills the middle of the button, right of the bar.
    const QPoint middle = thumbBox.center();
    EXPECT_EQ(image.pixel(middle), CardController::thumbColour(1).rgb());
    // The bar: 60000 lies on the upper limit, red.
    auto *column = strip->findChild<QLabel *>(str("Column"));
    ASSERT_NE(column, nullptr);
    const QPoint columnMiddle = column->mapTo(strip, column->rect().center());
    EXPECT_EQ(image.pixel(columnMiddle), qRgb(207, 62, 0));

    // Held right arrow: it pages to the end and is released there.
    QTest::mousePress(arrow(strip, "ArrowRight"), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return strip->index() == 2; }, 10000));
    EXPECT_FALSE(arrow(strip, "ArrowRight")->isDown());
    QTest::mouseRelease(arrow(strip, "ArrowRight"), Qt::LeftButton);
    EXPECT_EQ(counter(strip), str("3/3"));
    EXPECT_TRUE(arrow(strip, "ArrowLeft")->isEnabled());
    EXPECT_FALSE(arrow(strip, "ArrowRight")->isEnabled());
    // The left arrow at the first image: released, index kept.
    strip->buttonClicked(0);
    strip->buttonClicked(0);
    arrow(strip, "ArrowLeft")->setDown(true);
    strip->buttonClicked(0);
    EXPECT_EQ(strip->index(), 0);
    EXPECT_FALSE(arrow(strip, "ArrowLeft")->isDown());
    strip->buttonClicked(1);
    EXPECT_EQ(values(strip)[6], str("30000"));
    EXPECT_EQ(QImage(save(strip, "_second")).pixel(column->mapTo(strip, column->rect().center())), qRgb(97, 201, 6))
        << "30000 between the limits: green";

    // The info page: grey values and mode instead of date, thumbnail,
    // arrows and counter; twice gives the image page back.
    EXPECT_TRUE(strip->toggleImageInfo());
    settle();
    save(strip, "_info");
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(arrow(strip, "ArrowRight")->isVisible());
    EXPECT_FALSE(strip->findChild<QLabel *>(str("Counter"))->isVisible());
    for (const QString &caption : {str("Grauwerte"), str("min."), str("mittel"), str("max."), str("Modus")}) {
        bool visible = false;
        for (QLabel *l : strip->findChildren<QLabel *>())
            visible = visible || (l->text() == caption && l->isVisible());
        EXPECT_TRUE(visible) << caption.toStdString();
    }
    EXPECT_FALSE(strip->toggleImageInfo());
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(arrow(strip, "ArrowLeft")->isVisible());

    // A delete on the scanner: gone from the card and from the list.
    const unsigned int id = static_cast<unsigned int>(strip->getCurrentImageData().getUuid());
    strip->deleteCurrentImage();
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(counter(strip), str("2/2"));
    EXPECT_EQ(values(strip)[0], str("P-3"));
    EXPECT_FALSE(QFile::exists(card.real(CardController::cardFile(2, ".json"))));
    EXPECT_FALSE(QFile::exists(card.real(CardController::cardFile(2, ".png"))));
    EXPECT_EQ(cache->getImageList().size(), 2) << "the entry of " << id << " is dropped";
    EXPECT_FALSE(cache->testIfChanged());
    delete strip;
}

// Lists and deletes against the small test controller, which has no files:
// no thumbnail, an empty button.
struct ListCase {
    const char *name;
    int records;
    int pageTo;
    bool remove;
    bool refused;
    int index;
    const char *counter;
    bool left, right;
    const char *shownId;
};

void PrintTo(const ListCase &c, std::ostream *out)
{
    *out << c.name;
}

class StripListTest : public StripTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(StripListTest, ArrowsCounterAndLabels)
{
    const ListCase &c = GetParam();
    PeerCommand scanner;
    ASSERT_TRUE(scanner.open());
    QList<ImageData> list;
    for (int k = 0; k < c.records; ++k) {
        list.append(StripFixture::imageRecord(QStringLiteral("P-%1").arg(k + 1), QString(), 1000));
        list.last().setUuid(k + 21);
        ScannerImageCache::getInstance()->update(k + 21, list.last());
    }
    if (c.refused)
        scanner.peer.device.refuse("SaImageRemove", -2343);
    ImageDataSelector *strip = makeStrip(list);
    for (int k = 0; k < c.pageTo; ++k)
        strip->buttonClicked(1);
    if (c.remove)
        strip->deleteCurrentImage();
    EXPECT_EQ(strip->index(), c.index);
    EXPECT_EQ(counter(strip), str(c.counter));
    EXPECT_EQ(arrow(strip, "ArrowLeft")->isEnabled(), c.left);
    EXPECT_EQ(arrow(strip, "ArrowRight")->isEnabled(), c.right);
    EXPECT_EQ(values(strip).value(0), str(c.shownId));
    if (c.remove) {
        EXPECT_EQ(ScannerImageCache::getInstance()->getImageList().size(), c.records - 1)
            << "the deleted or refused image's entry is dropped";
    }
    EXPECT_TRUE(strip->findChild<QAbstractButton *>(str("ButtonProcessing"))->icon().isNull());
    delete strip;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripListTest,
    ::testing::Values(ListCase{"one record", 1, 0, false, false, 0, "1/1", false, false, "P-1"},
                      ListCase{"delete the only record", 1, 0, true, false, -1, "0/0", false, false, ""},
                      ListCase{"delete the last of three", 3, 2, true, false, 1, "2/2", true, false, "P-2"},
                      ListCase{"delete the first of three", 3, 0, true, false, 0, "1/2", false, true, "P-2"},
                      ListCase{"refused delete", 3, 1, true, true, 1, "2/3", true, true, "P-2"}),
    [](const auto &info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

// The thumbnail shows the view the user saved (else the controller's
// proposal): turned, mirrored, inverted, as the editor opens the image.
TEST_F(StripTest, TheThumbnailShowsTheSavedView)
{
    const auto state = [](const char *type, const char *key, const QJsonValue &value) {
        QJsonObject o{{str("PresentationStateType"), str(type)}};
        o.insert(str(key), value);
        return QJsonValue(o);
    };
    struct Case {
        const char *what;
        QJsonArray states;
        QColor left; // the left half of the shown thumbnail
    };
    const QColor red(Qt::red), blue(Qt::blue), inverted(0, 255, 255);
    const Case cases[] = {
        {"as stored", {}, red},
        {"turned", {state("USER", "Rotation", 180)}, blue},
        {"mirrored", {state("USER", "MirrorMode", str("HORIZONTAL"))}, blue},
        {"inverted as proposed", {state("INITIAL", "Invert", true)}, inverted},
        {"the user's view wins", {state("INITIAL", "Rotation", 180), state("USER", "Rotation", 0)}, red},
    };
    const int count = int(std::size(cases));
    CardController card;
    for (int n = 1; n <= count; ++n)
        ASSERT_TRUE(card.putImage(n, StripFixture::imageRecord(QStringLiteral("P-%1").arg(n), str("Meier"), 3000),
                                  cases[n - 1].states, true));
    ASSERT_TRUE(card.start(count));
    ScannerImageCache *cache = ScannerImageCache::getInstance();
    ASSERT_TRUE(cache->testIfChanged());
    cache->refresh();
    QList<ImageData> list = cache->getImageList();
    ASSERT_EQ(list.size(), count);
    std::sort(list.begin(), list.end(), [](const ImageData &a, const ImageData &b) {
        return a.patientId.getRecord().value < b.patientId.getRecord().value;
    });
    ImageDataSelector *strip = makeStrip(list);
    auto *button = strip->findChild<QAbstractButton *>(str("ButtonProcessing"));
    ASSERT_NE(button, nullptr);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].what);
        if (i > 0)
            QTest::mouseClick(arrow(strip, "ArrowRight"), Qt::LeftButton);
        settle();
        const QImage image = strip->grab().toImage();
        const QPoint middle = button->mapTo(strip, button->rect().center());
        EXPECT_EQ(image.pixelColor(middle - QPoint(geo().scaleX(8), 0)), cases[i].left);
    }
}

TEST_F(StripTest, EmptyListIsAnInternalErrorAndShowsAnEmptyRecord)
{
    clearAlarms();
    QList<ImageData> list;
    ImageDataSelector *strip = makeStrip(list);
    EXPECT_TRUE(internalErrorRaised());
    EXPECT_EQ(counter(strip), str("1/0"));
    EXPECT_FALSE(arrow(strip, "ArrowLeft")->isEnabled());
    EXPECT_FALSE(arrow(strip, "ArrowRight")->isEnabled());
    strip->deleteCurrentImage();
    delete strip;
    clearAlarms();
}

// The bar with the limits 1000 and 60000: colour and column height.
struct BarCase {
    const char *value;
    bool green;
};

class StripBarTest : public StripTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(StripBarTest, ColumnColourAndHeightByTheLimits)
{
    PeerCommand scanner;
    ASSERT_TRUE(scanner.open());
    QList<ImageData> list{StripFixture::imageRecord(str("P-1"), QString(), 0)};
    list[0].largestPixelValue.setValue(str(GetParam().value));
    ImageDataSelector *strip = makeStrip(list);
    auto *bar = strip->findChild<GrayScaleBar *>();
    auto *column = strip->findChild<QLabel *>(str("Column"));
    ASSERT_TRUE(bar && column);
    EXPECT_EQ(bar->width(), geo().scaleX(8));
    EXPECT_EQ(bar->height(), geo()(QRect(177, 11, 186, 159), false).height() - 2 * geo().scaleY(2));
    const int n = QString::fromLatin1(GetParam().value).toInt();
    EXPECT_EQ(column->height(), int(qint64(n) * bar->height() / 65535));
    EXPECT_EQ(column->geometry().bottom(), bar->height() - 1);
    EXPECT_EQ(column->styleSheet(),
              GetParam().green ? str("background:rgb(97, 201, 6);") : str("background:rgb(207, 62, 0);"));
    delete strip;
}

INSTANTIATE_TEST_SUITE_P(Limits, StripBarTest,
                         ::testing::Values(BarCase{"1000", false}, BarCase{"1001", true}, BarCase{"59999", true},
                                           BarCase{"60000", false}, BarCase{"65535", false}, BarCase{"", false},
                                           BarCase{"dark", false}));

// Mode ids in any base name the same mode; bad dates show nothing.
TEST_F(StripTest, ModeIdsAndDates)
{
    PeerCommand scanner;
    ASSERT_TRUE(scanner.open());
    ASSERT_TRUE(ScannerModeManager::getInstance()->load(QByteArray("[Mode-{80000002}]\nModeName=Bissfluegel\n")));
    struct {
        const char *mode, *date, *time;
        const char *modeShown;
        bool dated;
    } const cases[] = {
        {"0x80000002", "20261227", "101500", "Bissfluegel", true},
        {"2147483650", "20261227", "101500", "Bissfluegel", true},
        {"-2147483646", "2026-12-27", "101500", "Bissfluegel", false},
        {"7", "20261227", "", "Unknown Mode(7)", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        QList<ImageData> list{StripFixture::imageRecord(str("P-1"), QString(), 0)};
        list[0].acquisitionModeId.setValue(str(c.mode));
        list[0].contentDate.setValue(str(c.date));
        list[0].contentTime.setValue(str(c.time));
        ImageDataSelector *strip = makeStrip(list);
        const QStringList shown = values(strip);
        EXPECT_EQ(shown.value(8), str(c.modeShown));
        EXPECT_EQ(!shown.value(3).isEmpty(), c.dated);
        EXPECT_EQ(!shown.value(4).isEmpty(), c.dated);
        delete strip;
    }
}

} // namespace
