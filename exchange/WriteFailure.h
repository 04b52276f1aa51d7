#pragma once
// Messages for files and folders that could not be written: the user's own file or folder named,
// a reason in Chinese where the system's error number makes it clear, the technical text logged.
#include <QString>

// The reason for the system error `error` in words for the user ("没有写入权限", "磁盘空间不足",
// "所在的文件夹不存在" ...); empty when the number gives no clear reason.
QString WriteFailureReason(int error);

// The message box text for a failed write at `place` (the file or folder the user knows, never a
// temporary name): "{what}：{reason}。" or, when the reason is unclear, {what} with what to check.
// The reason comes from `place` and its folder as they are now (missing, no permission, read-only,
// full), else from `error`, the errno of the failure (a disk that was full, a folder in the way).
// `detail` (the system's own text) goes to the log with the errno.
QString WriteFailureMessage(const QString &what, const QString &place, const QString &detail, int error = 0);
