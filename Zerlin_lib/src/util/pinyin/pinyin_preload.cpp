#include "util/pinyin/pinyin_preload.h"

#include <QFile>
#include <QThreadPool>

#include "util/pinyin/pinyin.h"

namespace zerlin {

namespace {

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
    QThreadPool::globalInstance()->start([] { PreloadPhoneDictionaries(); });
}

void PreloadPhoneTables() {
    QThreadPool::globalInstance()->start([] { LoadPhoneTables(); });
}

void WarmPinyinDictionary() {
    QThreadPool::globalInstance()->start([] { Pinyin::WarmDictionary(); });
}

}  // namespace zerlin
