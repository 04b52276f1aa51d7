#pragma once
#include <QString>

// The upper-case pinyin initials of a person's name ("张三丰" → "ZSF"). The first character is
// read as a surname (曾 Z, 单 S, 区 O, 仇 Q, 解 X; 尉迟 YC); Latin letters are kept, everything
// else (the middle dot of transcribed names, spaces, unknown characters) is left out.
QString PinyinInitials(const QString &name);
