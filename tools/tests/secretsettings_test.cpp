// The settings text without the service console's password hash: every
// form in which the settings reader would take the key or keep a hash goes,
// every other byte stays.
#include <gtest/gtest.h>

#include <string>

#include "ini2.h"
#include "secretsettings.h"

namespace {

const std::string kHash = "pbkdf2-sha256$1000$0011223344556677$8899aabbccddeeff";

TEST(SecretSettings, EveryLineThatHoldsTheHashGoesAndNothingElse)
{
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"[Console]\nPort=2005\nPasswordHash=" + kHash + "\nListenAddress=0.0.0.0\n",
         "[Console]\nPort=2005\nListenAddress=0.0.0.0\n"},
        {"[console]\n  passwordhash = " + kHash + "\n", "[console]\n"},
        {"[Console]\n\"PasswordHash\"=\"" + kHash + "\"\r\nPort=1\r\n", "[Console]\nPort=1\r\n"},
        // The reader ends a line at a carriage return as well.
        {"[Console]\rPasswordHash=" + kHash + "\rPort=1\r", "[Console]\rPort=1\r"},
        // An empty or malformed value goes too: the key is the secret's.
        {"[Console]\nPasswordHash=\nPort=1", "[Console]\nPort=1"},
        // An old hash kept in a comment, or under another key.
        {"; PasswordHash=" + kHash + "\n# was " + kHash + "\n[A]\nOld=" + kHash + "\nB=1\n", "[A]\nB=1\n"},
        {"[A]\nB=1\nPasswordHash=" + kHash, "[A]\nB=1\n"},
        // Nothing to hide: the text as it is, blank lines and all.
        {"[System]\nDeviceID=42\n\n[Console]\nPort=2005\nPasswordHashes=none\n",
         "[System]\nDeviceID=42\n\n[Console]\nPort=2005\nPasswordHashes=none\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown, secretsettings::withoutSecrets(c.text)) << c.text;
        EXPECT_EQ(c.shown != c.text, secretsettings::holdsSecret(c.text)) << c.text;
    }
}

TEST(SecretSettings, WhatTheSettingsReaderTakesHoldsNoHash)
{
    const std::string text = "[Console]\r\n  \"PasswordHash\" = " + kHash + "\r\nPort=2005\r\n[System]\nDeviceID=42\n";
    ini2 whole(text.c_str(), static_cast<int>(text.size()));
    char value[1024] = "";
    ASSERT_EQ(0, whole.get("Console", "PasswordHash", value, nullptr));
    EXPECT_EQ(kHash, std::string(value));

    const std::string shown = secretsettings::withoutSecrets(text);
    ini2 without(shown.c_str(), static_cast<int>(shown.size()));
    EXPECT_NE(0, without.get("Console", "PasswordHash", value, nullptr));
    long port = 0;
    EXPECT_EQ(0, without.get("Console", "Port", &port, 0L));
    EXPECT_EQ(2005, port);
    EXPECT_EQ(std::string::npos, std::string(without.getBuffer()).find("pbkdf2"));
}

} // namespace
