<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransCommon</name>
    <message>
        <source>TXT_SCREENHEADLINE_HELP</source>
        <translation>Help on this page</translation>
    </message>
    <message>
        <source>TXT_SETTINGS</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>TXT_NETWORK</source>
        <translation>Network</translation>
    </message>
</context>
</TS>
