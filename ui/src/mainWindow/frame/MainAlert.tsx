// One line under the page: the first error that any of its sources holds.
export function MainAlert({ messages }: { messages: readonly (string | null | undefined)[] }) {
  const message = messages.find((text) => text);
  if (!message) return null;
  return (
    <div className="fr-alert" role="alert">
      <span className="fr-alert-mark" aria-hidden="true">
        !
      </span>
      <span>{message}</span>
    </div>
  );
}
