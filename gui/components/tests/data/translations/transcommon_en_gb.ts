<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransCommon</name>
    <message>
        <source>TXT_OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>TXT_CANCEL</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>TXT_ONLY_ENGLISH</source>
        <translation>Only in English</translation>
    </message>
</context>
</TS>
