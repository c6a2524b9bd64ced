<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransMessage</name>
    <message>
        <source>TXT_MSG_10001</source>
        <translation>Entry blocked</translation>
    </message>
    <message>
        <source>TXT_MSG_822149121</source>
        <translation>Internal GUI error, in English</translation>
    </message>
    <message>
        <source>TXT_MSG_824246282</source>
        <translation>No scanner modes, class unknown</translation>
    </message>
    <message>
        <source>TXT_MSG_42</source>
        <translation>Text with a | bar</translation>
    </message>
</context>
</TS>
