#pragma once
// Start-up loading of the pinyin data from the built-in resources.

namespace zerlin {

/// Loads the phone mapping, the phone set and the dictionary, in that order; a failing step does
/// not stop the next. Runs on a worker thread of the global thread pool.
void PreloadPhoneDictionaries();

/// Starts PreloadPhoneDictionaries on the global thread pool and returns at once; nothing reports
/// its end. Phone lookups made meanwhile answer ids 0; text conversions load the dictionary or wait
/// for it.
void PreloadDictionaries();

/// Starts loading the phone mapping and the phone set on the global thread pool and returns at
/// once: the application's start, after the file association and before the module services.
/// The dictionary (some 15 MB, which the home page does not need) waits for WarmPinyinDictionary
/// or the first text conversion.
void PreloadPhoneTables();

/// Starts loading the dictionary on the global thread pool unless it is loaded already: an
/// editing window, whose lyrics need it, is opening.
void WarmPinyinDictionary();

}  // namespace zerlin
