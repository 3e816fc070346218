#pragma once
// Start-up loading of the pinyin data from the built-in resources.

namespace zerlin {

/// Loads the phone mapping, the phone set and the dictionary, in that order; a failing step does
/// not stop the next. Runs on a worker thread of the global thread pool.
void PreloadPhoneDictionaries();

/// Starts PreloadPhoneDictionaries on the global thread pool and returns at once; nothing reports
/// its end. Phone lookups made meanwhile answer ids 0; text conversions load the dictionary or wait
/// for it. Called once by the application's module initialisation, after the file association and
/// before the module services.
void PreloadDictionaries();

}  // namespace zerlin
