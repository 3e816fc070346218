#include "util/pinyin/pinyin_preload.h"

#include <QFile>
#include <QThreadPool>

#include "util/pinyin/pinyin.h"

namespace zerlin {

void PreloadPhoneDictionaries() {
    QFile mapping(":/dict/sr_phone2tts.xml");
    Pinyin::LoadPhoneMapping(&mapping);
    QFile phone_set(":/dict/phone_set.xml");
    Pinyin::LoadPhoneSet(&phone_set);
    Pinyin::LoadDictionary();
}

void PreloadDictionaries() {
    QThreadPool::globalInstance()->start([] { PreloadPhoneDictionaries(); });
}

}  // namespace zerlin
