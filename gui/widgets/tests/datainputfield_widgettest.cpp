// The input fields for digits, dates, times and selections: parts built
// from the record, arrow taps stepping and wrapping each part, the arrows
// moving to the touched part, and the value rebuilt in the record's format.
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "../../components/tests/messagecapture.h"
#include "datainputfield.h"
#include "icontextbutton.h"
#include "screensetup.h"

namespace {

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

GenericValueRecord makeRecord(ZQUi::Announcement announcement, const char *value, const char *maxVal = "",
                              const char *format = "", const char *pattern = "")
{
    GenericValueRecord r;
    r.announcement = announcement;
    r.value = str(value);
    r.maxVal = str(maxVal);
    r.format = str(format);
    r.pattern = str(pattern);
    return r;
}

class DataInputFieldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
        QDir().mkpath(str(GUI_TEST_OUTPUT));
    }

    std::unique_ptr<DataInputField> make(GenericValueRecord r, bool centered = false)
    {
        auto field = std::make_unique<DataInputField>(nullptr, QRect(0, 0, 400, 150), r, nullptr, centered);
        field->resize(400, 150);
        field->show();
        settle();
        return field;
    }

    static QStringList shown(const DataInputField &field)
    {
        QStringList texts;
        for (SpinBox *box : field.spinBoxes())
            texts << box->edit()->text();
        return texts;
    }
    // The values of the records the field emits.
    static std::shared_ptr<QStringList> emitted(DataInputField &field)
    {
        auto values = std::make_shared<QStringList>();
        QObject::connect(&field, qOverload<GenericValueRecord &>(&DataInputField::getNewValue),
                         [values](GenericValueRecord &r) { values->append(r.value); });
        return values;
    }
    static void touch(SpinBox *box) { QTest::mouseClick(box->edit(), Qt::LeftButton); }
    static void up(SpinBox *box, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(box->upButton(), Qt::LeftButton);
    }
    static void down(SpinBox *box, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(box->downButton(), Qt::LeftButton);
    }
};

TEST_F(DataInputFieldTest, DigitsStepAndRebuildTheNumber)
{
    auto field = make(makeRecord(ZQUi::Percentage, "5", "100"));
    const auto changed = emitted(*field);
    ASSERT_EQ(field->spinBoxes().size(), 3);
    EXPECT_EQ(shown(*field), (QStringList{str("0"), str("0"), str("5")}));
    SpinBox *last = field->spinBoxes().at(2);
    // The arrows belong to the first part until another part is touched.
    EXPECT_TRUE(field->spinBoxes().at(0)->arrowsVisible());
    EXPECT_FALSE(last->arrowsVisible());
    touch(last);
    EXPECT_FALSE(field->spinBoxes().at(0)->arrowsVisible());
    EXPECT_TRUE(last->arrowsVisible());
    touch(last);
    EXPECT_TRUE(last->arrowsVisible());
    up(last);
    ASSERT_EQ(changed->size(), 1);
    EXPECT_EQ(changed->at(0), str("6"));
    touch(field->spinBoxes().at(0));
    up(field->spinBoxes().at(0));
    EXPECT_EQ(field->getValue().value, str("106"));
    // The first part has the entries 0 and 1: it wraps.
    up(field->spinBoxes().at(0));
    EXPECT_EQ(field->getValue().value, str("6"));
    down(field->spinBoxes().at(0), 2);
    EXPECT_EQ(field->getValue().value, str("6"));

    // reset: every part to its first entry, without a signal.
    const int before = changed->size();
    field->reset();
    EXPECT_EQ(shown(*field), (QStringList{str("0"), str("0"), str("0")}));
    EXPECT_EQ(changed->size(), before);
}

TEST_F(DataInputFieldTest, DigitPartsUnitAndGeometry)
{
    GenericValueRecord r = makeRecord(ZQUi::Value, "137", "250");
    r.unit = str("kV");
    auto field = make(r);
    ASSERT_EQ(field->spinBoxes().size(), 3);
    EXPECT_EQ(shown(*field), (QStringList{str("1"), str("3"), str("7")}));
    // Each spin box spans the height; the next starts 15 + 1 right of it.
    const QRect first = field->spinBoxes().at(0)->geometry();
    const QRect second = field->spinBoxes().at(1)->geometry();
    EXPECT_EQ(first.left(), 0);
    EXPECT_EQ(first.height(), 150);
    EXPECT_EQ(second.left(), first.right() + 16);
    ASSERT_NE(field->unitLabel(), nullptr);
    EXPECT_EQ(field->unitLabel()->text(), str("kV"));
    EXPECT_EQ(field->unitLabel()->x(), field->spinBoxes().at(2)->geometry().right() + 1 + 15);
    // The arrows above and below the text field of the part.
    SpinBox *box = field->spinBoxes().at(0);
    // Their pictures (20 by 20) in touch targets of the smallest button's
    // 25 pixels, within the part's rectangle.
    EXPECT_EQ(box->upButton()->geometry().top(), 0);
    EXPECT_EQ(box->upButton()->size(), QSize(25, 25));
    EXPECT_EQ(box->downButton()->geometry().bottom(), 149);
    EXPECT_EQ(box->edit()->height(), 150 - 40 - 12);

    // A value above the maximum shows 0 where a digit does not exist.
    auto over = make(makeRecord(ZQUi::Value, "999", "250"));
    EXPECT_EQ(shown(*over), (QStringList{str("0"), str("9"), str("9")}));

    // Centred: the parts move right by half the free room.
    auto centred = make(makeRecord(ZQUi::Value, "7", "9"), true);
    EXPECT_GT(centred->spinBoxes().at(0)->geometry().left(), 150);
}

TEST_F(DataInputFieldTest, WithoutPartsOnlyTheUnitAndAReport)
{
    MessageCapture messages;
    GenericValueRecord r = makeRecord(ZQUi::Value, "3", "0");
    r.unit = str("mm");
    auto field = make(r);
    EXPECT_TRUE(field->spinBoxes().isEmpty());
    ASSERT_NE(field->unitLabel(), nullptr);
    EXPECT_EQ(messages.containing(str("DataInputField: list of fields is empty")).size(), 1);

    auto text = make(makeRecord(ZQUi::Textstring, "abc"));
    EXPECT_EQ(messages.containing(str("unknown announcement 2")).size(), 1);
    text->getNewValue();
    EXPECT_EQ(messages.containing(str("unknown announcement 2")).size(), 2);
}

TEST_F(DataInputFieldTest, DateStepsWrapsAndStaysAValidDate)
{
    auto field = make(makeRecord(ZQUi::Date, "15.03.2010", "", "dd.MM.yyyy"));
    ASSERT_EQ(field->spinBoxes().size(), 4);
    // Day tens, day units, month, year whatever the format; 2010 shows 2012.
    EXPECT_EQ(shown(*field), (QStringList{str("1"), str("5"), str("Maerz"), str("2012")}));
    SpinBox *year = field->spinBoxes().at(3);
    touch(year);
    down(year);
    EXPECT_EQ(year->edit()->text(), str("2099"));
    EXPECT_EQ(field->getValue().value, str("15.03.2099"));
    up(year);
    EXPECT_EQ(field->getValue().value, str("15.03.2012"));

    // Day 35 and 31 February are not dates: the day becomes the month's last.
    SpinBox *tens = field->spinBoxes().at(0);
    touch(tens);
    up(tens, 2);
    EXPECT_EQ(field->getValue().value, str("31.03.2012"));
    SpinBox *month = field->spinBoxes().at(2);
    touch(month);
    down(month);
    EXPECT_EQ(month->edit()->text(), str("Februar"));
    EXPECT_EQ(field->getValue().value, str("29.02.2012"));
    // Day 00 is the first.
    field->reset();
    up(field->spinBoxes().at(2));
    EXPECT_EQ(field->getValue().value, str("01.02.2012"));

    // A value in another format is read and written in that format.
    auto iso = make(makeRecord(ZQUi::Date, "2099-12-24", "", "yyyy-MM-dd"));
    EXPECT_EQ(shown(*iso), (QStringList{str("2"), str("4"), str("Dezember"), str("2099")}));
    touch(iso->spinBoxes().at(3));
    up(iso->spinBoxes().at(3));
    EXPECT_EQ(iso->getValue().value, str("2012-12-24"));
}

TEST_F(DataInputFieldTest, TimeStepsAndStaysAValidTime)
{
    auto field = make(makeRecord(ZQUi::Time, "00-00", "", "hh-mm"));
    ASSERT_EQ(field->spinBoxes().size(), 4);
    ASSERT_EQ(field->labels().size(), 1);
    EXPECT_EQ(field->labels().at(0)->text(), str(":"));
    EXPECT_EQ(shown(*field), (QStringList{str("0"), str("0"), str("0"), str("0")}));
    // The label sits between the hour and the minute parts.
    EXPECT_GT(field->labels().at(0)->x(), field->spinBoxes().at(1)->geometry().right());
    EXPECT_LT(field->labels().at(0)->geometry().right(), field->spinBoxes().at(2)->geometry().left());
    down(field->spinBoxes().at(0));
    EXPECT_EQ(field->getValue().value, str("20-00"));
    // Hour 29 is none: 23.
    touch(field->spinBoxes().at(1));
    down(field->spinBoxes().at(1));
    EXPECT_EQ(field->getValue().value, str("23-00"));
    touch(field->spinBoxes().at(2));
    down(field->spinBoxes().at(2));
    EXPECT_EQ(field->getValue().value, str("23-50"));
}

TEST_F(DataInputFieldTest, SelectionEmitsValuesNotLabels)
{
    auto field = make(makeRecord(ZQUi::ValueSpinBox, "1", "", "", "$SELECTION:LOW=0,HIGH=1"));
    ASSERT_EQ(field->spinBoxes().size(), 1);
    EXPECT_EQ(shown(*field), QStringList{str("HIGH")});
    up(field->spinBoxes().at(0));
    EXPECT_EQ(field->getValue().value, str("0"));
    up(field->spinBoxes().at(0));
    EXPECT_EQ(field->getValue().value, str("1"));

    // With a maximum, digits whose leading zeros stay.
    auto digits = make(makeRecord(ZQUi::ValueSpinBox, "7", "99"));
    up(digits->spinBoxes().at(0));
    EXPECT_EQ(digits->getValue().value, str("17"));
    down(digits->spinBoxes().at(0));
    EXPECT_EQ(digits->getValue().value, str("07"));

    // setValue rebuilds the parts from another record.
    GenericValueRecord other = makeRecord(ZQUi::Value, "42", "999");
    field->setValue(other);
    EXPECT_EQ(shown(*field), (QStringList{str("0"), str("4"), str("2")}));
    EXPECT_TRUE(field->spinBoxes().at(1)->edit()->isVisible());
}

TEST_F(DataInputFieldTest, FixedValueStaysButIsEmitted)
{
    GenericValueRecord r = makeRecord(ZQUi::Value, "5", "9");
    r.modifier = ZQUi::Fixed;
    auto field = make(r);
    const auto changed = emitted(*field);
    up(field->spinBoxes().at(0));
    ASSERT_EQ(changed->size(), 1);
    EXPECT_EQ(changed->at(0), str("5"));
    EXPECT_EQ(field->spinBoxes().at(0)->edit()->text(), str("6"));
}

TEST_F(DataInputFieldTest, PaintsTheArrowsOfTheTouchedPartOnly)
{
    auto field = make(makeRecord(ZQUi::Date, "24.12.2020", "", "dd.MM.yyyy"));
    touch(field->spinBoxes().at(2));
    settle();
    const QImage image = field->grab().toImage();
    ASSERT_TRUE(image.save(str(GUI_TEST_OUTPUT "/datainputfield_date.png")));
    auto green = [&image](const QWidget *w) {
        const QPoint c = w->geometry().center();
        const QColor colour = image.pixelColor(c.x(), c.y());
        return colour.green() > 150 && colour.red() < 80;
    };
    EXPECT_TRUE(green(field->spinBoxes().at(2)->upButton()));
    EXPECT_TRUE(green(field->spinBoxes().at(2)->downButton()));
    // Where the first part's arrows were, nothing green is left.
    EXPECT_FALSE(green(field->spinBoxes().at(0)->upButton()));
    // The month's text field shows its text in dark ink.
    const QRect edit = field->spinBoxes().at(2)->edit()->geometry();
    int darkest = 255;
    for (int x = edit.left() + 4; x < edit.right() - 4; ++x)
        darkest = std::min(darkest, qGray(image.pixel(x, edit.center().y())));
    EXPECT_LT(darkest, 100);
}

} // namespace
