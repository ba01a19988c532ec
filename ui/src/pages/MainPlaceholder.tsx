export function MainPlaceholder() {
  return (
    <main data-window="main">
      <h1>ZARN Voice</h1>
    </main>
  );
}
