<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransHelp</name>
    <message>
        <source>TXT_HELP_NETWORK</source>
        <translation>&lt;b&gt;Network&lt;/b&gt;&lt;br&gt;Enter the address of the scanner.</translation>
    </message>
</context>
</TS>
