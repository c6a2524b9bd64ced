# Writes OUTPUT, the C++ source of the simulation's update script SCRIPT and
# public key KEY (run at build time, once the key pair is made).
file(READ ${SCRIPT} SIM_UPDATE_SCRIPT)
file(READ ${KEY} SIM_UPDATE_KEY)
file(WRITE ${OUTPUT}.new "// Generated at build time from update-sim and the simulation's public key.\n"
    "#include \"simupdate.h\"\n\n"
    "const char* const kSimulatedUpdateScript = R\"SIMFILE(${SIM_UPDATE_SCRIPT})SIMFILE\";\n"
    "const char* const kSimulatedUpdateKey = R\"SIMFILE(${SIM_UPDATE_KEY})SIMFILE\";\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})
