// The target that builds the test programs' shared precompiled headers; it only has to link.
