// Sending the user's feedback on one dictation to the account service, with the entry's
// audio when it still exists. The feedback is saved locally first and stays saved whatever
// the sending does.
import { sendDictationFeedback } from "../account/forms";
import { i18n } from "../i18n/i18n";
import { type AccountClient, failureText } from "../profiles/accountClient";
import { type Translate, translateWithI18n } from "../profiles/translate";
import { type DictationAudio, nativeDictationAudio } from "./dictationAudio";
import type { HistoryEntry, HistoryStore } from "./historyStore";

export interface FeedbackDependencies {
  client: AccountClient;
  history: Pick<HistoryStore, "saveFeedback">;
  // The runtime's version as the account client reports it.
  appVersion: () => Promise<string>;
  // The interface language in use, "en" or "zh-TW".
  uiLocale?: () => string;
  audio?: DictationAudio;
  userAgent?: () => string;
  translate?: Translate;
}

// The audio is looked up here, for this one entry, unless it is known to have none.
async function attachedAudio(audio: DictationAudio, entry: HistoryEntry): Promise<Blob | null> {
  if (entry.hasAudio === false) return null;
  try {
    const bytes = await audio.read(entry.id);
    return bytes && bytes.length > 0 ? new Blob([new Uint8Array(bytes)], { type: "audio/wav" }) : null;
  } catch (error) {
    console.warn("Failed to attach local dictation audio to feedback", error);
    return null;
  }
}

// Answers false for blank feedback, which changes nothing. Throws an error whose message is
// the line the history page shows.
export async function sendHistoryFeedback(
  {
    client,
    history,
    appVersion,
    uiLocale = () => i18n.language,
    audio = nativeDictationAudio,
    userAgent = () => navigator.userAgent,
    translate = translateWithI18n,
  }: FeedbackDependencies,
  entry: HistoryEntry,
  text: string,
): Promise<boolean> {
  const message = text.trim();
  if (!message) return false;
  try {
    await history.saveFeedback(entry.id, message);
  } catch (error) {
    throw new Error(failureText(error, translate("desktop:history.feedbackSaveFailed")));
  }

  try {
    const fields = {
      message,
      transcriptText: entry.text,
      entryCreatedAt: entry.createdAt,
      appVersion: await appVersion(),
      osVersion: userAgent() || "unknown",
      uiLocale: uiLocale(),
    };
    const recording = await attachedAudio(audio, entry);
    await sendDictationFeedback(
      client,
      fields,
      recording ? { data: recording, fileName: `zarn-dictation-${entry.id}.wav` } : undefined,
    );
  } catch (error) {
    console.warn("Failed to send dictation feedback", error);
    throw new Error(translate("desktop:history.feedbackSendFailed"));
  }
  return true;
}
