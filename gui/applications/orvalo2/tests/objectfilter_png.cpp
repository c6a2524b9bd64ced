// The object filter screen as a user sees it, at one screen type per
// program (FRAME_SCREEN_TYPE): opened by name from a screen of the test, it
// brings up the record screen with one switch per listed object, grabbed
// into a PNG in the build folder (test_output) and probed for the names
// and the switch pictures; a tap and the record screen's buttons, with the
// switches stored and the object selection manager following them.
#include <QDir>
#include <QSettings>
#include <QTest>

#include "defaultpagescroller.h"
#include "genericvaluerecordscreen.h"
#include "objectfixture.h"
#include "openerscreen.h"
#include "scannerobjectselectionmanager.h"
#include "screentest.h"
#include "scrolllist.h"

namespace {

struct Sizes {
    const char *type;
    QSize indicator;
};
const Sizes AllSizes[] = {{"480x272", QSize(32, 20)}, {"800x480", QSize(53, 33)}};

const Sizes &sizes()
{
    for (const Sizes &s : AllSizes)
        if (str(s.type) == str(FRAME_SCREEN_NAME))
            return s;
    return AllSizes[0];
}

const auto *environment = ::testing::AddGlobalTestEnvironment(
    new ObjectFixture::Environment(FRAME_SCREEN_TYPE, FRAME_SCREEN_NAME, sizes().indicator));

class ObjectFilterTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setup());
        static const bool registered = (manager()->registerScreen(str("Opener"), &openerFactory), true);
        Q_UNUSED(registered);
        ScreenTest::SetUp();
        // Every test starts from the fixture's switches.
        const char *const switches[][2] = {{"ObjectEnable/17", "0"},
                                           {"ObjectEnable/lower", "1"},
                                           {"ObjectEnable/47", "yes"},
                                           {"ObjectEnable/intra", "1"}};
        for (const auto &sw : switches)
            fileRecord(sw[0], {sw[1]});
        setup()->connector.settle();
        objects()->loadObjects(str("head"));
        OpenerScreen::results.clear();
        opener = manager()->openScreen(nullptr, str("Opener"), {});
        ASSERT_NE(opener, nullptr);
    }
    static ObjectFixture::State *setup() { return ObjectFixture::Environment::instance().get(); }
    static ScannerObjectSelectionManager *objects() { return ScannerObjectSelectionManager::getInstance(); }

    // Opens the filter from the opener; the record screen above it.
    GenericValueRecordScreen *openFilter()
    {
        filter = opener->openScreen(str("ScannerObjectSelectionFilter"), {{str("buttons"), str("ButtonAbort,ButtonOk")},
                                                                          {str("screenheadline"), str("Objekte")},
                                                                          {str("own"), str("kept")}});
        auto *records = qobject_cast<GenericValueRecordScreen *>(active());
        EXPECT_NE(filter, nullptr);
        EXPECT_NE(records, nullptr);
        return records;
    }
    // The row shown with the name, or null.
    static QAbstractButton *row(GenericValueRecordScreen *records, const char *name)
    {
        for (QAbstractButton *b : records->scrollList()->buttons())
            if (rowLabels(b).value(0) && rowLabels(b).value(0)->text() == str(name))
                return b;
        return nullptr;
    }
    // The stored setting: prop_user.ini over the fixture's prop.ini.
    static QString storedValue(const char *key)
    {
        setup()->connector.settle();
        const QSettings user(setup()->userIni(), QSettings::IniFormat);
        if (user.contains(str(key)))
            return user.value(str(key)).toString();
        return QSettings(str(GUI_TEST_DATA "/objects/prop.ini"), QSettings::IniFormat).value(str(key)).toString();
    }

    BaseScreen *opener = nullptr;
    BaseScreen *filter = nullptr;
};

TEST_F(ObjectFilterTest, TheRecordScreenShowsOneSwitchPerObjectByItsName)
{
    GenericValueRecordScreen *records = openFilter();
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(filter->getScreenHeadline(), QString());
    EXPECT_FALSE(filter->isVisible());
    // The record screen got the opener's parameters too.
    EXPECT_EQ(records->getParameters().value(str("own")).toString(), str("kept"));

    // The switches 0 and 1 and the word (off); -1 (UPPER.18, loopa) and 2
    // (opg) are not listed. Names from the areas: an alt text, the href of
    // an area without one, the key itself where no area names the object.
    QStringList shown;
    for (QAbstractButton *b : records->scrollList()->buttons())
        shown.append(rowText(b));
    shown.sort();
    EXPECT_EQ(shown, QStringList({str("47|off"), str("Unterkiefer|on"), str("Zahn 17|off"), str("intra|on")}));

    // What the user sees, page by page: the names whole, the pictures of
    // the switch states inside the content area.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(records));
    const QRect content = (*ScreenGeometryManager::getInstance())(AREA_CONTENT);
    const QString folder = str(GUI_TEST_OUTPUT);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QList<QAbstractButton *> buttons = records->scrollList()->buttons();
    for (int i = 0; i < buttons.size(); ++i) {
        const QList<QLabel *> labels = rowLabels(buttons[i]);
        ASSERT_EQ(labels.size(), 2);
        SCOPED_TRACE(labels[0]->text().toStdString());
        records->scrollList()->scroller->setCurrentRow(i);
        records->repaint();
        settle();
        const QImage image = records->grab().toImage();
        EXPECT_EQ(image.size(), (*ScreenGeometryManager::getInstance())(AREA_SCREEN).size());
        if (i == 0 || i + 1 == buttons.size()) {
            const QString name = str("/objectfilter_") + str(FRAME_SCREEN_NAME) + (i ? str("_last.png") : str(".png"));
            EXPECT_TRUE(image.save(folder + name, "PNG"));
        }
        EXPECT_GE(labels[0]->width(), labels[0]->sizeHint().width());
        const QRect indicator(labels[1]->mapTo(records, QPoint(0, 0)), labels[1]->size());
        EXPECT_TRUE(content.contains(indicator));
        const QColor picture = labels[1]->objectName() == str("1") ? ObjectFixture::SwitchOn : ObjectFixture::SwitchOff;
        EXPECT_EQ(countColour(image, indicator, picture), sizes().indicator.width() * sizes().indicator.height());
    }
    for (const char *id : {"ButtonAbort", "ButtonOk"}) {
        auto *button = records->findChild<QAbstractButton *>(str(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->isVisible()) << id;
    }
}

// OK stores the tapped switches; Abort stores nothing. Either way the
// manager reads the stored switches again and the opener gets the record
// screen's result.
struct CloseCase {
    const char *button;
    bool stored;
};

void PrintTo(const CloseCase &c, std::ostream *out)
{
    *out << c.button;
}

class ObjectFilterCloseTest : public ObjectFilterTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ObjectFilterCloseTest, ATapIsStoredAndTheManagerFollowsWhateverButtonCloses)
{
    const CloseCase &c = GetParam();
    GenericValueRecordScreen *records = openFilter();
    ASSERT_NE(records, nullptr);
    ASSERT_FALSE(objects()->isEnabled(str("HEAD.UPPER.17")));
    // Stored meanwhile by someone else: read again at the close.
    fileRecord("ObjectEnable/intra", {"0"});
    for (const char *name : {"Zahn 17", "47", "Unterkiefer"}) {
        QAbstractButton *b = row(records, name);
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    EXPECT_EQ(rowText(row(records, "47")), str("47|on"));
    records->findChild<QAbstractButton *>(str(c.button))->click();
    ASSERT_TRUE(activeIs(opener));

    ASSERT_EQ(OpenerScreen::results.size(), 1);
    const QVariantMap result = OpenerScreen::results.first();
    EXPECT_EQ(result.value(str("screenname")).toString(), str("GenericValueRecordScreen"));
    EXPECT_EQ(result.value(str("button")).toString(), str(c.button));
    EXPECT_EQ(result.value(str("own")).toString(), str("kept"));
    EXPECT_EQ(result.contains(str("changedRecords")), c.stored);
    if (c.stored) {
        EXPECT_EQ(result.value(str("changedRecords")).value<QList<GenericValueRecord>>().size(), 3);
    }

    EXPECT_EQ(storedValue("ObjectEnable/17"), str(c.stored ? "1" : "0"));
    EXPECT_EQ(storedValue("ObjectEnable/47"), str(c.stored ? "1" : "yes"));
    EXPECT_EQ(storedValue("ObjectEnable/lower"), str(c.stored ? "0" : "1"));
    EXPECT_EQ(objects()->isEnabled(str("HEAD.UPPER.17")), c.stored);
    EXPECT_EQ(objects()->isEnabled(str("47")), c.stored);
    EXPECT_FALSE(objects()->isEnabled(str("HEAD.LOWER.47"))) << "off through 47 or through LOWER";
    EXPECT_EQ(objects()->isEnabled(str("HEAD.LOWER.18")), !c.stored);
    EXPECT_FALSE(objects()->isEnabled(str("intra")));
}

INSTANTIATE_TEST_SUITE_P(Buttons, ObjectFilterCloseTest,
                         ::testing::Values(CloseCase{"ButtonOk", true}, CloseCase{"ButtonAbort", false}),
                         [](const ::testing::TestParamInfo<CloseCase> &info) {
                             return std::string(info.param.button);
                         });

TEST_F(ObjectFilterTest, WithoutListedSwitchesTheRecordScreenOpensEmpty)
{
    for (const char *key : {"ObjectEnable/17", "ObjectEnable/lower", "ObjectEnable/47", "ObjectEnable/intra"})
        fileRecord(key, {"-1"});
    GenericValueRecordScreen *records = openFilter();
    ASSERT_NE(records, nullptr);
    EXPECT_TRUE(records->scrollList()->buttons().isEmpty());
    records->findChild<QAbstractButton *>(str("ButtonOk"))->click();
    ASSERT_TRUE(activeIs(opener));
    EXPECT_FALSE(objects()->isEnabled(str("HEAD.LOWER.18")));
}

} // namespace
