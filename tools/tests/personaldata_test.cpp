/*
 * Checks that personal values are masked in JSON and INI texts and that a log description carries
 * no content. The table tests compare whole strings, so a changed blank or line end outside a
 * masked value fails as well. One test sends the masked text back through a JSON parser and checks
 * the key test on its own. SCOPED_TRACE names the input of a failing row.
 */
#include "personaldata.h"

#include <gtest/gtest.h>

#include <json/json.h>

namespace {

TEST(PersonalData, ValuesOfPatientAndOperatorKeysAreMasked)
{
    struct Case {
        const char *text;
        const char *masked;
    } cases[] = {
        // Session metadata as a client sends it.
        {R"({"PatientName":"Doe^John","PatientID":"4711","BodyPartExamined":"JAW"})",
         R"({"PatientName":"****","PatientID":"****","BodyPartExamined":"JAW"})"},
        // Any value form, any depth, blanks around the colon, any case.
        {R"({"OperatorsName" : ["Smith", "Jones"], "x": {"patientbirthdate": 19700101, "Modality": "IO"}})",
         R"({"OperatorsName" : "****", "x": {"patientbirthdate": "****", "Modality": "IO"}})"},
        {R"({"PatientName":{"Family":"Doe","Given":["J\"o"]},"Rows":3})", R"({"PatientName":"****","Rows":3})"},
        // Escaped quotes inside the value, and a text cut short.
        {R"({"PatientName":"O\"Brien","PatientID":"12)", R"({"PatientName":"****","PatientID":"****")"},
        // A key's name as a value is no key.
        {R"({"Tag":"PatientName","Other":"PatientID"})", R"({"Tag":"PatientName","Other":"PatientID"})"},
        // Styled JSON over several lines.
        {"{\n   \"PatientName\" : \"Doe\",\n   \"SeriesDate\" : \"20240305\"\n}\n",
         "{\n   \"PatientName\" : \"****\",\n   \"SeriesDate\" : \"20240305\"\n}\n"},
        // INI: listed keys and blob lines, other lines unchanged.
        {"[Image]\nAuthor=Dr. Who\nSource=Vista Scan 0815\n[Image_XHEAD]\nsize=3\n0000=41 42 43 \n",
         "[Image]\nAuthor=****\nSource=Vista Scan 0815\n[Image_XHEAD]\nsize=3\n0000=****\n"},
        {"Title=a\"b\nPatientName = Doe\n", "Title=a\"b\nPatientName =****\n"},
        {"no personal data here", "no personal data here"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(maskPersonalData(c.text), c.masked);
    }
}

TEST(PersonalData, MaskedJsonStaysJson)
{
    Json::Value root;
    root["PatientName"] = "Doe^John";
    root["PatientBirthDate"] = "19700101";
    // An array makes masking replace a whole bracketed value. The masked text must hold one string
    // here, because asString() does not convert an array.
    root["OperatorsName"].append("smith");
    root["AcquisitionModeContent"]["ModeName"] = "Standard";
    const std::string text = Json::FastWriter().write(root);
    Json::Value back;
    ASSERT_TRUE(Json::Reader().parse(maskPersonalData(text), back));
    EXPECT_EQ(back["PatientName"].asString(), "****");
    EXPECT_EQ(back["PatientBirthDate"].asString(), "****");
    EXPECT_EQ(back["OperatorsName"].asString(), "****");
    EXPECT_EQ(back["AcquisitionModeContent"]["ModeName"].asString(), "Standard");
    // The key test ignores case but compares the whole name: "PATIENTID" is listed, while the mere
    // beginning "Patient" is not.
    EXPECT_TRUE(isPersonalDataKey("PATIENTID"));
    EXPECT_FALSE(isPersonalDataKey("Patient"));
}

// The members are those of the top level only, in byte order, so digits come before capitals and
// capitals before small letters: 00100010, Patient, note. The nested "Name" and "Value" do not
// appear. INI text gives its section names, and text of neither form gives only its size.
TEST(PersonalData, ALogLineGivesTheSizeAndTheMemberNamesOnly)
{
    struct Case {
        const char *text;
        const char *logged;
    } cases[] = {
        {R"({"Patient":{"Name":"Doe^John"},"00100010":{"Value":["Doe^John"]},"note":"Doe^John's molar"})",
         "91 bytes, members 00100010, Patient, note"},
        {"[Image]\nAuthor=Dr. Who\n[JSON]\n0000=41 42\n", "41 bytes, sections Image, JSON"},
        {"free text naming Doe^John", "25 bytes"},
        {"", "0 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describeForLog(c.text), c.logged);
    }
}

} // namespace
