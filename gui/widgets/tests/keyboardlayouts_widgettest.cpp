// The four key geometries of the on-screen keyboard: every id and rectangle
// at the keyboard input screen's design size, the right edge of the Latin
// and Russian rows, repeatable placing, the keyboard sizes of the three
// screen types (every key inside, none overlapping), a short group, and the
// debug lines.
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "../../components/tests/messagecapture.h"
#include "keyboardlayouts.h"
#include "screensetup.h"

namespace {

// Pins the four layouts to tables of expected ids and rectangles and to rules that hold at other
// sizes. Each test makes a group of plain buttons, hands it to a layout with a keyboard size, then
// reads ids and geometry back from the group. The tables list keys in the order of the group's
// buttons, so index i of a table belongs to button i. The layouts are made anew for each test,
// while the screen geometry manager is a shared instance whose screen type outlasts a test.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// One expected button. The rectangle is x, y, width and height, relative to the parent widget, as
// QWidget::geometry() reports it for a child.
struct Key {
    int id;
    QRect rect;
};

// A group of count buttons on a parent widget.
struct Keys {
    // The buttons are added without an id, so QButtonGroup gives them negative ones. An id of 0 or
    // more found later must therefore come from the layout.
    explicit Keys(int count)
    {
        // The parent widget owns the buttons; the group just refers to them. buttons() returns
        // them in this order of adding.
        for (int i = 0; i < count; ++i)
            group.addButton(new QPushButton(&parent));
    }
    // Declared before the group, so that the group is destroyed first and the parent then deletes
    // the buttons. It is not shown; setting and reading geometry needs no visible window.
    QWidget parent;
    QButtonGroup group;
};

// Makes new layout objects at each call, each with a name for the failure trace. The order must
// match the list of tables in the first test, which pairs the two by index. The pointers are
// shared ones because the elements of an initializer list are copied, which a unique_ptr does not
// allow.
std::vector<std::pair<const char *, std::shared_ptr<IKeyboardLayout>>> allLayouts()
{
    return {{"latin", std::make_shared<LatinKeyboardLayout>()},
            {"russian", std::make_shared<RussianKeyboardLayout>()},
            {"japanese", std::make_shared<JapaneseKeyboardLayout>()},
            {"numeric", std::make_shared<NumericKeyboardLayout>()}};
}

// Every button of a 446 by 180 keyboard, in the order the layouts place them.
const std::vector<Key> latinKeys = {
    {0, {0, 0, 33, 33}},      {1, {45, 0, 33, 33}},    {2, {91, 0, 33, 33}},       {3, {137, 0, 33, 33}},
    {4, {183, 0, 33, 33}},    {5, {228, 0, 33, 33}},   {6, {274, 0, 33, 33}},      {7, {320, 0, 33, 33}},
    {8, {366, 0, 33, 33}},    {9, {412, 0, 33, 33}},   {10, {22, 49, 33, 33}},     {11, {68, 49, 33, 33}},
    {12, {114, 49, 33, 33}},  {13, {160, 49, 33, 33}}, {14, {206, 49, 33, 33}},    {15, {251, 49, 33, 33}},
    {16, {297, 49, 33, 33}},  {17, {343, 49, 33, 33}}, {18, {389, 49, 33, 33}},    {19, {45, 98, 33, 33}},
    {20, {91, 98, 33, 33}},   {21, {137, 98, 33, 33}}, {22, {183, 98, 33, 33}},    {23, {228, 98, 33, 33}},
    {24, {274, 98, 33, 33}},  {25, {320, 98, 33, 33}}, {101, {0, 98, 33, 33}},     {102, {68, 147, 55, 33}},
    {103, {366, 98, 78, 33}}, {104, {0, 147, 55, 33}}, {105, {137, 147, 124, 33}}, {106, {274, 147, 78, 33}},
    {107, {366, 147, 78, 33}}};

// 38 buttons: ids 0 to 30 in rows of 11, 10 and 10, then seven keys from 101 up in the bottom row.
// 103 stands after 105 here, because the table follows the placing order and not the ids.
const std::vector<Key> russianKeys = {
    {0, {0, 0, 30, 30}},       {1, {41, 0, 30, 30}},      {2, {83, 0, 30, 30}},      {3, {124, 0, 30, 30}},
    {4, {166, 0, 30, 30}},     {5, {207, 0, 30, 30}},     {6, {249, 0, 30, 30}},     {7, {290, 0, 30, 30}},
    {8, {332, 0, 30, 30}},     {9, {373, 0, 30, 30}},     {10, {415, 0, 30, 30}},    {11, {20, 50, 30, 30}},
    {12, {62, 50, 30, 30}},    {13, {103, 50, 30, 30}},   {14, {145, 50, 30, 30}},   {15, {186, 50, 30, 30}},
    {16, {228, 50, 30, 30}},   {17, {269, 50, 30, 30}},   {18, {311, 50, 30, 30}},   {19, {352, 50, 30, 30}},
    {20, {394, 50, 30, 30}},   {21, {0, 100, 30, 30}},    {22, {41, 100, 30, 30}},   {23, {83, 100, 30, 30}},
    {24, {124, 100, 30, 30}},  {25, {166, 100, 30, 30}},  {26, {207, 100, 30, 30}},  {27, {249, 100, 30, 30}},
    {28, {290, 100, 30, 30}},  {29, {332, 100, 30, 30}},  {30, {373, 100, 30, 30}},  {101, {0, 150, 50, 30}},
    {102, {62, 150, 50, 30}},  {104, {124, 150, 50, 30}}, {105, {186, 150, 71, 30}}, {103, {269, 150, 50, 30}},
    {106, {332, 150, 50, 30}}, {107, {394, 150, 50, 30}}};

// 57 buttons: five rows of ten, then seven keys in the bottom row. Their order is 101, 102, 106,
// 104, 105, 103, 107, which is neither by id nor from left to right; sorting the table would break
// the comparison by index.
const std::vector<Key> japaneseKeys = {
    {0, {0, 0, 33, 26}},       {1, {45, 0, 33, 26}},      {2, {91, 0, 33, 26}},      {3, {137, 0, 33, 26}},
    {4, {183, 0, 33, 26}},     {5, {228, 0, 33, 26}},     {6, {274, 0, 33, 26}},     {7, {320, 0, 33, 26}},
    {8, {366, 0, 33, 26}},     {9, {412, 0, 33, 26}},     {10, {0, 27, 33, 26}},     {11, {45, 27, 33, 26}},
    {12, {91, 27, 33, 26}},    {13, {137, 27, 33, 26}},   {14, {183, 27, 33, 26}},   {15, {228, 27, 33, 26}},
    {16, {274, 27, 33, 26}},   {17, {320, 27, 33, 26}},   {18, {366, 27, 33, 26}},   {19, {412, 27, 33, 26}},
    {20, {0, 55, 33, 26}},     {21, {45, 55, 33, 26}},    {22, {91, 55, 33, 26}},    {23, {137, 55, 33, 26}},
    {24, {183, 55, 33, 26}},   {25, {228, 55, 33, 26}},   {26, {274, 55, 33, 26}},   {27, {320, 55, 33, 26}},
    {28, {366, 55, 33, 26}},   {29, {412, 55, 33, 26}},   {30, {0, 83, 33, 26}},     {31, {45, 83, 33, 26}},
    {32, {91, 83, 33, 26}},    {33, {137, 83, 33, 26}},   {34, {183, 83, 33, 26}},   {35, {228, 83, 33, 26}},
    {36, {274, 83, 33, 26}},   {37, {320, 83, 33, 26}},   {38, {366, 83, 33, 26}},   {39, {412, 83, 33, 26}},
    {40, {0, 111, 33, 26}},    {41, {45, 111, 33, 26}},   {42, {91, 111, 33, 26}},   {43, {137, 111, 33, 26}},
    {44, {183, 111, 33, 26}},  {45, {228, 111, 33, 26}},  {46, {274, 111, 33, 26}},  {47, {320, 111, 33, 26}},
    {48, {366, 111, 33, 26}},  {49, {412, 111, 33, 26}},  {101, {0, 154, 55, 26}},   {102, {68, 154, 55, 26}},
    {106, {320, 154, 55, 26}}, {104, {137, 154, 55, 26}}, {105, {206, 154, 33, 26}}, {103, {251, 154, 55, 26}},
    {107, {389, 154, 55, 26}}};

// 15 buttons: three columns of four rows, and three wider keys at x 303 beside the second to
// fourth rows. Ids 101, 102, 104 and 105 do not occur.
const std::vector<Key> numericKeys = {{0, {89, 0, 52, 33}},      {1, {160, 0, 52, 33}},     {2, {231, 0, 52, 33}},
                                      {3, {89, 49, 52, 33}},     {4, {160, 49, 52, 33}},    {5, {231, 49, 52, 33}},
                                      {6, {89, 98, 52, 33}},     {7, {160, 98, 52, 33}},    {8, {231, 98, 52, 33}},
                                      {9, {89, 147, 52, 33}},    {10, {160, 147, 52, 33}},  {11, {231, 147, 52, 33}},
                                      {103, {303, 49, 104, 33}}, {106, {303, 98, 104, 33}}, {107, {303, 147, 104, 33}}};

TEST(KeyboardLayoutTest, PlacesEveryKeyOfTheWorkedExampleTheSameOnEveryCall)
{
    // Same order as allLayouts().
    const std::vector<const std::vector<Key> *> tables = {&latinKeys, &russianKeys, &japaneseKeys, &numericKeys};
    const auto layouts = allLayouts();
    for (size_t l = 0; l < layouts.size(); ++l) {
        SCOPED_TRACE(layouts[l].first);
        IKeyboardLayout &layout = *layouts[l].second;
        const std::vector<Key> &expected = *tables[l];
        // Fatal on purpose: the loops below index the buttons by the size of the table, so a
        // different count would read past the end of the list.
        ASSERT_EQ(layout.getButtonCount(), int(expected.size()));
        Keys keys(layout.getButtonCount());
        // The second round starts from buttons that already have ids and rectangles. A result that
        // built on the previous placing, instead of on the size alone, would show here.
        for (int round = 0; round < 2; ++round) {
            layout.setGeometryOfButtons(keys.group, QSize(446, 180));
            const QList<QAbstractButton *> buttons = keys.group.buttons();
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(keys.group.id(buttons.at(int(i))), expected[i].id) << "button " << i;
                EXPECT_EQ(buttons.at(int(i))->geometry(), expected[i].rect) << "button " << i;
            }
        }
        // Only the text layouts have Upr, Ext, Layer and Space.
        for (int id : {101, 102, 104, 105})
            EXPECT_EQ(keys.group.button(id) != nullptr, layout.getButtonCount() != 15) << id;
    }
}

// Checks the rule behind the tables at widths that have no table. 595 and 743 are the keyboard
// widths of the two larger screen types; the height stays 180 as it has no part in this.
TEST(KeyboardLayoutTest, LatinAndRussianRowsEndAtTheRightEdge)
{
    for (int width : {446, 500, 595, 743, 1000}) {
        SCOPED_TRACE(width);
        LatinKeyboardLayout latin;
        Keys latinKeysOf(latin.getButtonCount());
        latin.setGeometryOfButtons(latinKeysOf.group, QSize(width, 180));
        RussianKeyboardLayout russian;
        Keys russianKeysOf(russian.getButtonCount());
        russian.setGeometryOfButtons(russianKeysOf.group, QSize(width, 180));
        // The last key of a row ends at the width, give or take the cut
        // fractions of the position and the width.
        for (QAbstractButton *last :
             {latinKeysOf.group.button(9), latinKeysOf.group.button(107), latinKeysOf.group.button(103),
              russianKeysOf.group.button(10), russianKeysOf.group.button(107)}) {
            // button() returns null for an id the group does not have, and the next line
            // dereferences the result.
            ASSERT_NE(last, nullptr);
            // One past the last pixel, so it can be compared with the width; QRect::right() would
            // be one less. At 446, Latin key 9 ends at 412 + 33 = 445 and key 107 at 366 + 78 =
            // 444, both within 444 to 446.
            const int end = last->x() + last->width();
            EXPECT_LE(end, width);
            EXPECT_GE(end, width - 2);
        }
    }
}

// Goes through every layout at every screen type's size, comparing all pairs of keys.
TEST(KeyboardLayoutTest, AtEachScreenTypesKeyboardSizeEveryKeyIsInsideAndNoneOverlap)
{
    setUpTestScreen(SCREEN_480x272, str(GUI_TEST_DATA));
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    // 446 by 180 scaled from 480x272 and rounded: 446 * 640 / 480 = 594.7 gives 595, 446 * 800 /
    // 480 = 743.3 gives 743, and 180 * 480 / 272 = 317.6 gives 318 for both taller screens.
    const QSize expectedSizes[] = {{446, 180}, {595, 318}, {743, 318}};
    const ScreenType types[] = {SCREEN_480x272, SCREEN_640x480, SCREEN_800x480};
    for (int t = 0; t < 3; ++t) {
        geo->setScreenType(types[t]);
        // The keyboard of the keyboard input screen.
        const QSize size = (*geo)(QRect(18, 75, 446, 180)).size();
        // The key checks mean little at a wrong size, so a mismatch ends the test.
        ASSERT_EQ(size, expectedSizes[t]);
        for (const auto &named : allLayouts()) {
            SCOPED_TRACE(std::string(named.first) + " at " + std::to_string(size.width()));
            Keys keys(named.second->getButtonCount());
            named.second->setGeometryOfButtons(keys.group, size);
            const QRect keyboard(QPoint(0, 0), size);
            const QList<QAbstractButton *> buttons = keys.group.buttons();
            for (int i = 0; i < buttons.size(); ++i) {
                const QRect rect = buttons.at(i)->geometry();
                // contains() accepts a key that touches the edge, so the keyboard may be filled to
                // its last pixel.
                EXPECT_TRUE(keyboard.contains(rect)) << keys.group.id(buttons.at(i));
                EXPECT_GT(rect.width(), 0);
                // Starting at i + 1 compares each pair once and no key with itself. Rectangles
                // that merely touch do not intersect.
                for (int j = i + 1; j < buttons.size(); ++j)
                    EXPECT_FALSE(rect.intersects(buttons.at(j)->geometry()))
                        << keys.group.id(buttons.at(i)) << " and " << keys.group.id(buttons.at(j));
            }
        }
    }
    // The manager is shared, so the last screen type would otherwise stay set for the tests that
    // run after this one.
    geo->setScreenType(SCREEN_480x272);
}

// Five buttons are fewer than any layout has, the smallest being 15. The layout has to stop at the
// end of the group instead of reading on.
TEST(KeyboardLayoutTest, AShortGroupIsPlacedAsFarAsItReaches)
{
    for (const auto &named : allLayouts()) {
        SCOPED_TRACE(named.first);
        Keys keys(5);
        named.second->setGeometryOfButtons(keys.group, QSize(446, 180));
        const QList<QAbstractButton *> buttons = keys.group.buttons();
        ASSERT_EQ(buttons.size(), 5);
        // All four tables begin with ids 0 to 4, so one expectation fits every layout. As ids
        // given by the group are negative, a match proves that the button was reached.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(keys.group.id(buttons.at(i)), i);
    }
}

TEST(KeyboardLayoutTest, WritesTheSignatureOnConstructionAndTheButtonCountOnPlacing)
{
    // Has to exist before the layouts, whose constructors write the messages looked for below.
    MessageCapture messages;
    LatinKeyboardLayout latin;
    RussianKeyboardLayout russian;
    JapaneseKeyboardLayout japanese;
    NumericKeyboardLayout numeric;
    for (const char *name :
         {"LatinKeyboardLayout::LatinKeyboardLayout()", "RussianKeyboardLayout::RussianKeyboardLayout()",
          "JapaneseKeyboardLayout::JapaneseKeyboardLayout()", "NumericKeyboardLayout::NumericKeyboardLayout()"})
        EXPECT_EQ(messages.containing(str(name)).size(), 1) << name;

    // As many buttons as the Latin layout has, and the number expected at the end of the message.
    Keys keys(33);
    latin.setGeometryOfButtons(keys.group, QSize(446, 180));
    const QStringList placing = messages.containing(str("LatinKeyboardLayout::setGeometryOfButtons("));
    // One message per call; this also guards first(), which needs a list that is not empty.
    ASSERT_EQ(placing.size(), 1);
    EXPECT_TRUE(placing.first().startsWith(str("D ")));
    EXPECT_TRUE(placing.first().contains(str("QButtonGroup&, const QSize&)"))) << placing.first().toStdString();
    EXPECT_TRUE(placing.first().endsWith(str("Buttons:  33"))) << placing.first().toStdString();
}

} // namespace
