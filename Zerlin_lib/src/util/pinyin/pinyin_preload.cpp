/*
 * Queues the loading of the pronunciation data on WorkerPool(), so that callers need not wait for
 * the parsing.
 */
#include "util/pinyin/pinyin_preload.h"

#include <QFile>
#include <QThreadPool>

#include "util/pinyin/pinyin.h"
#include "util/worker_pool.h"

namespace zerlin {

namespace {

// The files are passed unopened because the loaders open them; both results are dropped, so a
// failed mapping still lets the phone set load.
void LoadPhoneTables() {
    QFile mapping(":/dict/sr_phone2tts.xml");
    Pinyin::LoadPhoneMapping(&mapping);
    QFile phone_set(":/dict/phone_set.xml");
    Pinyin::LoadPhoneSet(&phone_set);
}

}  // namespace

void PreloadPhoneDictionaries() {
    LoadPhoneTables();
    Pinyin::LoadDictionary();
}

void PreloadDictionaries() {
    zerlin::WorkerPool()->start([] { PreloadPhoneDictionaries(); });
}

void PreloadPhoneTables() {
    zerlin::WorkerPool()->start([] { LoadPhoneTables(); });
}

void WarmPinyinDictionary() {
    zerlin::WorkerPool()->start([] { Pinyin::WarmDictionary(); });
}

}  // namespace zerlin
