<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransCommon</name>
    <message>
        <source>TXT_SELFTEST</source>
        <translation>Self-test</translation>
    </message>
    <message>
        <source>TXT_HELP_ROW</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>TXT_COLOR</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>TXT_RED</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>TXT_GREEN</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>TXT_MESSAGE</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>TXT_SUBMENU</source>
        <translation>Submenu</translation>
    </message>
    <message>
        <source>TXT_EXPERT_ROW</source>
        <translation>Expert</translation>
    </message>
    <message>
        <source>TXT_LEAF</source>
        <translation>Leaf</translation>
    </message>
    <message>
        <source>TXT_COUNT</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>TXT_BACK</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>TXT_HELLO</source>
        <translation>Hello, this is the self-test.</translation>
    </message>
    <message>
        <source>TXT_SCREENHEADLINE_HELP</source>
        <translation>Help</translation>
    </message>
</context>
<context>
    <name>TransHelp</name>
    <message>
        <source>TXT_HELP_SELFTEST</source>
        <translation>The self-test menu leads through the screens.</translation>
    </message>
    <message>
        <source>TXT_HELP_LEAF</source>
        <translation>A leaf of the submenu.</translation>
    </message>
    <message>
        <source>TXT_HELP_EXPERT</source>
        <translation>For experts only.</translation>
    </message>
</context>
</TS>
