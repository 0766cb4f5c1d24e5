#pragma once
// Why a web view lost its page: its web process crashed, ran out of memory, or the program stopped it
// (PageHost::stopPage, which names one of the last two).
enum class PageLoss { crashed, memoryLimit, scriptTimeLimit, notAnswering };
