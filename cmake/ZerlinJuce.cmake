# JUCE's modules as the static library zerlin_juce, built in a folder of its own (see juce/).
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/juce ${CMAKE_BINARY_DIR}/juce)
