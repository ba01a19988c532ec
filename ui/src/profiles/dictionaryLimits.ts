// What the desktop refuses before a dictionary request is sent. Each refusal names the
// translation key of the message the page shows.
export const DICTIONARY_LIMITS = {
  nameLength: 30,
  descriptionLength: 60,
  termLength: 40,
  termsPerDictionary: 200,
} as const;

// Counted in characters as the user sees them, not in UTF-16 units.
function characterCount(text: string): number {
  return Array.from(text).length;
}

export interface Refusal {
  key: string;
  values?: Record<string, unknown>;
}

export function checkDictionaryFields(name: string, description: string): Refusal | null {
  const trimmedName = name.trim();
  if (!trimmedName) return { key: "desktop:dictionary.nameRequired" };
  if (characterCount(trimmedName) > DICTIONARY_LIMITS.nameLength) {
    return { key: "desktop:dictionary.nameTooLong", values: { max: DICTIONARY_LIMITS.nameLength } };
  }
  if (characterCount(description.trim()) > DICTIONARY_LIMITS.descriptionLength) {
    return { key: "desktop:dictionary.descriptionTooLong", values: { max: DICTIONARY_LIMITS.descriptionLength } };
  }
  return null;
}

// `term` is already trimmed and not empty.
export function checkNewTerm(term: string, existingTerms: readonly string[]): Refusal | null {
  if (existingTerms.some((existing) => existing.trim() === term)) return { key: "desktop:dictionary.duplicateEntry" };
  if (existingTerms.length >= DICTIONARY_LIMITS.termsPerDictionary) {
    return { key: "desktop:dictionary.maxEntriesReached" };
  }
  if (characterCount(term) > DICTIONARY_LIMITS.termLength) {
    return { key: "desktop:dictionary.termTooLong", values: { max: DICTIONARY_LIMITS.termLength } };
  }
  return null;
}
